# The in-process HTTP/1.1 test server (tests/support/http_test_server.hpp), its standalone program and its tests.

cv_add_library(test_http_server
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/http_test_server.cpp
        ${CMAKE_CURRENT_LIST_DIR}/http_test_server_connection.cpp
        ${CMAKE_CURRENT_LIST_DIR}/http_test_server_files.cpp
        ${CMAKE_CURRENT_LIST_DIR}/http_test_server_proxy.cpp
        ${CMAKE_CURRENT_LIST_DIR}/http_test_server_ranges.cpp
        ${CMAKE_CURRENT_LIST_DIR}/http_test_server_records.cpp
        ${CMAKE_CURRENT_LIST_DIR}/http_test_server_resource.cpp
        ${CMAKE_CURRENT_LIST_DIR}/http_test_server_routes.cpp
        ${CMAKE_CURRENT_LIST_DIR}/http_test_server_session.cpp
        ${CMAKE_CURRENT_LIST_DIR}/http_test_server_socks.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_certificates.cpp
    PUBLIC_LINK boost_src)

add_executable(cv-test-http-server ${CMAKE_CURRENT_LIST_DIR}/cv_test_http_server_main.cpp)
target_link_libraries(cv-test-http-server PRIVATE test_http_server)
cv_target_warnings(cv-test-http-server)

cv_add_test_binary(support
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/http_test_server_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/http_test_server_test_client.cpp
    LINK test_http_server test_support)

# The standalone program as a shell test would use it: started on port 0, asked for a byte range by curl; with
# its pacing and login options, asked for a protected, paced file.
add_test(NAME support.StandaloneServerNet.ServesRangeFromShell
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/standalone_server_check.sh $<TARGET_FILE:cv-test-http-server> http)
add_test(NAME support.StandaloneServerNet.ServesHttpsWithWrittenCa
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/standalone_server_check.sh $<TARGET_FILE:cv-test-http-server> https)
add_test(NAME support.StandaloneServerNet.PacesAndGuardsFilesFromOptions
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/standalone_server_check.sh $<TARGET_FILE:cv-test-http-server> options)
set_tests_properties(
    support.StandaloneServerNet.ServesRangeFromShell
    support.StandaloneServerNet.ServesHttpsWithWrittenCa
    support.StandaloneServerNet.PacesAndGuardsFilesFromOptions
    PROPERTIES LABELS net TIMEOUT 60)
