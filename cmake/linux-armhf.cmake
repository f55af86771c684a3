# Cross build for 32-bit ARM Linux (armhf: ARMv7 with hardware floating point).
set(VELMOR_CROSS_SYSTEM Linux)
set(VELMOR_CROSS_PROCESSOR armv7l)
set(VELMOR_CROSS_TRIPLE arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
