# Cross build for 32-bit Windows (velmor32.exe).
set(VELMOR_CROSS_SYSTEM Windows)
set(VELMOR_CROSS_PROCESSOR i686)
set(VELMOR_CROSS_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
