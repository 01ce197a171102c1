# The self-update channel this build trusts: the manifest's address and the minisign public key that verifies
# releases. Both empty (the default, and every build folder's case) leave updates off; a malformed value fails
# configure here, so a bad channel is never built in. The program reads the two values again at run time
# (apps/desktop/host/updater/update_settings.cpp), with the same rules.

set(CV_UPDATE_ENDPOINT "" CACHE STRING
    "The update manifest's address: https, ending in /update.json (empty: no updates)")
set(CV_UPDATE_PUBLIC_KEY "" CACHE STRING
    "The Base64 of the minisign public key file that verifies releases (empty: no updates)")

# The bytes of Base64 `text` as a string in `out`; `text` has been checked to be Base64 with padding.
function(cv_decode_base64 text out)
    set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
    string(REGEX REPLACE "=+$" "" digits "${text}")
    string(LENGTH "${digits}" length)
    set(bytes "")
    set(bits 0)
    set(pending 0)
    if(length GREATER 0)
        math(EXPR last "${length} - 1")
        foreach(i RANGE ${last})
            string(SUBSTRING "${digits}" ${i} 1 digit)
            string(FIND "${alphabet}" "${digit}" value)
            math(EXPR pending "((${pending} << 6) | ${value}) & 0xFFFF")
            math(EXPR bits "${bits} + 6")
            if(bits GREATER_EQUAL 8)
                math(EXPR bits "${bits} - 8")
                math(EXPR byte "(${pending} >> ${bits}) & 0xFF")
                if(byte EQUAL 0)
                    # CMake strings cannot hold a NUL; no public key file has one.
                    set(byte 1)
                endif()
                string(ASCII ${byte} character)
                string(APPEND bytes "${character}")
            endif()
        endforeach()
    endif()
    set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

function(cv_check_update_endpoint endpoint)
    if(NOT endpoint MATCHES "^https://[^/?#\"\\\\ \t]+(/[^?#\"\\\\ \t]*)?/update\\.json$")
        message(FATAL_ERROR "CV_UPDATE_ENDPOINT is malformed: \"${endpoint}\" is not an https address whose path "
                            "ends in /update.json")
    endif()
endfunction()

function(cv_check_update_public_key key)
    set(why "")
    string(LENGTH "${key}" length)
    math(EXPR remainder "${length} % 4")
    if(NOT key MATCHES "^[A-Za-z0-9+/]+=?=?$" OR NOT remainder EQUAL 0)
        set(why "it is not Base64")
    else()
        cv_decode_base64("${key}" file)
        # A key line is the Base64 of 42 bytes (56 digits, no padding) that begin with "Ed": its first three digits
        # are "RW" and one of Q, R, S or T.
        if(NOT file MATCHES "^untrusted comment: [^\n]*\r?\n(RW[QRST][A-Za-z0-9+/]*)\r?\n?$")
            string(CONCAT why "its decoded text is not a minisign public key file (an \"untrusted comment:\" line, "
                              "then the key line)")
        else()
            string(LENGTH "${CMAKE_MATCH_1}" key_line_length)
            if(NOT key_line_length EQUAL 56)
                set(why "its key line is not the Base64 of a minisign Ed25519 public key (42 bytes starting \"Ed\")")
            endif()
        endif()
    endif()
    if(why)
        message(FATAL_ERROR "CV_UPDATE_PUBLIC_KEY is malformed: ${why}")
    endif()
endfunction()

if(NOT CV_UPDATE_ENDPOINT STREQUAL "")
    cv_check_update_endpoint("${CV_UPDATE_ENDPOINT}")
endif()
if(NOT CV_UPDATE_PUBLIC_KEY STREQUAL "")
    cv_check_update_public_key("${CV_UPDATE_PUBLIC_KEY}")
endif()
if((CV_UPDATE_ENDPOINT STREQUAL "") AND (CV_UPDATE_PUBLIC_KEY STREQUAL ""))
    message(STATUS "Updates: not configured in this build")
elseif((CV_UPDATE_ENDPOINT STREQUAL "") OR (CV_UPDATE_PUBLIC_KEY STREQUAL ""))
    message(WARNING "Only one of CV_UPDATE_ENDPOINT and CV_UPDATE_PUBLIC_KEY is set: updates stay off in this build")
else()
    message(STATUS "Updates: ${CV_UPDATE_ENDPOINT}")
endif()
