# Cross build for 64-bit Windows (velmor64.exe).
set(VELMOR_CROSS_SYSTEM Windows)
set(VELMOR_CROSS_PROCESSOR x86_64)
set(VELMOR_CROSS_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
