# Cross build for 64-bit ARM Linux, whose static program Android runs too.
set(VELMOR_CROSS_SYSTEM Linux)
set(VELMOR_CROSS_PROCESSOR aarch64)
set(VELMOR_CROSS_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
