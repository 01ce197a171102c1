# The self-update channel this build trusts: the manifest's address and the minisign public key that verifies
# releases. Both empty (the default, and every build folder's case) leave updates off. The values are checked by
# the program's own code (apps/desktop/program/updater/update_settings.cpp), built as cv-check-update-channel and run
# before the programs link, so a malformed channel fails the build with its message and is never built in.

set(CV_UPDATE_ENDPOINT "" CACHE STRING
    "The update manifest's address: https, ending in /update.json (empty: no updates)")
set(CV_UPDATE_PUBLIC_KEY "" CACHE STRING
    "The Base64 of the minisign public key file that verifies releases (empty: no updates)")

# cv_add_update_channel_check(<name> <tool>): a target <name> that runs the checker <tool> on the two values and
# fails, with the tool's message, when either is malformed. It runs again when a value or the tool changes.
function(cv_add_update_channel_check name tool)
    set(values "${CMAKE_CURRENT_BINARY_DIR}/${name}.values")
    file(CONFIGURE OUTPUT "${values}" CONTENT [=[@CV_UPDATE_ENDPOINT@
@CV_UPDATE_PUBLIC_KEY@
]=] @ONLY)
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${name}.stamp")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND ${tool} "${CV_UPDATE_ENDPOINT}" "${CV_UPDATE_PUBLIC_KEY}"
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS ${tool} "${values}"
        COMMENT "Checking the update channel"
        VERBATIM)
    add_custom_target(${name} DEPENDS "${stamp}")
endfunction()
