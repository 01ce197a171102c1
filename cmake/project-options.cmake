# Compile options shared by every target of ours, and the helper that applies warnings to our own targets.

# Source paths in __FILE__ (and so in log records) are relative to the repository, never the build machine's.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")

if(CV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(CV_CLANG_TIDY)
    find_program(CV_CLANG_TIDY_EXE NAMES clang-tidy-14 clang-tidy REQUIRED)
    set(cv_clang_tidy_command "${CV_CLANG_TIDY_EXE}" --quiet
        # Findings in our own headers count, those in system and third-party headers do not.
        "--header-filter=^${PROJECT_SOURCE_DIR}/(apps|bench|core|platform|tests|types)/"
        # The compile commands carry g++'s own warning options.
        --extra-arg=-Wno-unknown-warning-option)
endif()

# Applies the house warning set (and clang-tidy, when asked for) to one of our own targets, never to third-party
# code.
function(cv_target_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
        -Wunused -Woverloaded-virtual -Wdouble-promotion -Wformat=2
        -Wimplicit-fallthrough -Wsuggest-override -Wextra-semi
        # g++ 12 reports false positives for coroutine frames and std::variant moves.
        -Wno-maybe-uninitialized -Wno-mismatched-new-delete)
    if(CV_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(CV_CLANG_TIDY)
        set_target_properties(${target} PROPERTIES CXX_CLANG_TIDY "${cv_clang_tidy_command}")
    endif()
endfunction()

# Declares one of our libraries: sources relative to the caller, includes from the repository root.
function(cv_add_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LINK;PRIVATE_LINK" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LINK} PRIVATE ${ARG_PRIVATE_LINK})
    cv_target_warnings(${target})
endfunction()
