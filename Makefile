# The commands a user needs: `make demo` runs the main job, `make test` runs the tests,
# `make medium` assembles the installation medium in build/release/medium.
# Each one installs what it needs first (scripts/setup) and builds with Ninja.

JOBS ?= $(shell nproc)
DEBUG_DIR   := build/debug
RELEASE_DIR := build/release

.PHONY: all setup test demo medium build-debug build-release clean

all: build-release

setup:
	@bash scripts/setup

$(DEBUG_DIR)/build.ninja: | setup
	cmake -S . -B $(DEBUG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVX_SANITIZE=ON -DKVX_BUILD_BENCH=OFF

$(RELEASE_DIR)/build.ninja: | setup
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVX_BUILD_TESTS=OFF

build-debug: setup $(DEBUG_DIR)/build.ninja
	cmake --build $(DEBUG_DIR) -j $(JOBS)

build-release: setup $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

test: build-debug
	cd $(DEBUG_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

medium: build-release
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target medium

demo: medium
	@bash scripts/demo $(RELEASE_DIR)

clean:
	rm -rf build
