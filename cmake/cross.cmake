# What the toolchain files beside this one share: each sets the system, the
# processor and the target triple, and includes this file. Windows programs
# are built by Debian's mingw-w64 with the posix thread model (which the
# standard library's threads need); Linux programs for other processors by
# clang with lld, on Debian's libstdc++-12-dev-*-cross (whose g++ conflicts
# with the x86 multilib compiler).
set(CMAKE_SYSTEM_NAME ${VELMOR_CROSS_SYSTEM})
set(CMAKE_SYSTEM_PROCESSOR ${VELMOR_CROSS_PROCESSOR})
if(VELMOR_CROSS_SYSTEM STREQUAL "Windows")
  set(CMAKE_CXX_COMPILER ${VELMOR_CROSS_TRIPLE}-g++-posix)
else()
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_CXX_COMPILER_TARGET ${VELMOR_CROSS_TRIPLE})
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${VELMOR_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
