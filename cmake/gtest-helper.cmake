# One GoogleTest binary per library. Test names carry the library as a prefix ("runtime.", "http.", ...).
# Suites whose name ends in "Net" talk to loopback servers and get the label "net"; the rest are "unit".
find_package(GTest REQUIRED)
include(GoogleTest)

function(cv_add_test_binary prefix)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    set(target "${prefix}_tests")
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
    cv_target_warnings(${target})
    gtest_discover_tests(${target}
        TEST_PREFIX "${prefix}."
        TEST_FILTER "-*Net.*"
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS unit TIMEOUT 120)
    gtest_discover_tests(${target}
        TEST_PREFIX "${prefix}."
        TEST_FILTER "*Net.*"
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS net TIMEOUT 300)
endfunction()
