# The build distributed testing (OpenBench) asks for: `make EXE=NAME` builds
# velmor64, profile-guided like scripts/build.sh, and leaves it as ./NAME
# beside this makefile. It needs cmake, make and g++ only (no velmor32, no
# test suite), in its own build directory.
EXE ?= velmor
BUILD := build-make
PROFILE := $(CURDIR)/$(BUILD)/pgo-profile

.PHONY: all clean
all:
	rm -rf $(PROFILE)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVELMOR_BUILD_32=OFF -DVELMOR_TESTS=OFF \
	  -DVELMOR_PGO=generate -DVELMOR_PGO_DIR=$(PROFILE)
	cmake --build $(BUILD) --target velmor64
	bash scripts/pgo_train.sh $(BUILD)/velmor64
	cmake -S . -B $(BUILD) -DVELMOR_PGO=use
	cmake --build $(BUILD) --target velmor64
	cp $(BUILD)/velmor64 $(EXE)

clean:
	rm -rf $(BUILD)
