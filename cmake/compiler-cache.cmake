# Use ccache when it is installed; CI machines rebuild from scratch and gain the most from it.
find_program(CV_CCACHE_PROGRAM ccache)
if(CV_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${CV_CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CV_CCACHE_PROGRAM}")
endif()
