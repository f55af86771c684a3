# The build distributed testing (OpenBench) asks for: `make EXE=NAME` builds
# velmor64, profile-guided like scripts/build.sh, and leaves it as ./NAME
# beside this makefile. It needs cmake, make and g++ only (no velmor32, no
# test suite), in its own build directory.
# `make install [PREFIX=DIR]` (default /usr/local) builds the same and
# installs the program as DIR/bin/velmor64 and DIR/bin/velmor, with the
# manual page velmor(6) in DIR/share/man/man6.
EXE ?= velmor
PREFIX ?= /usr/local
BUILD := build-make
PROFILE := $(CURDIR)/$(BUILD)/pgo-profile

.PHONY: all install clean
all:
	rm -rf $(PROFILE)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVELMOR_BUILD_32=OFF -DVELMOR_TESTS=OFF \
	  -DVELMOR_PGO=generate -DVELMOR_PGO_DIR=$(PROFILE)
	cmake --build $(BUILD) --target velmor64
	bash scripts/pgo_train.sh $(BUILD)/velmor64
	cmake -S . -B $(BUILD) -DVELMOR_PGO=use
	cmake --build $(BUILD) --target velmor64
	cp $(BUILD)/velmor64 $(EXE)

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
