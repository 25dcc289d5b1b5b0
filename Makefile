# Two entry points: `make demo` (the hub against the local hub service) and
# `make test` (every test, plain and under the sanitizers). Both set up what is missing first.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja
FUZZ_SECONDS ?= 30

# Let ccache reuse objects between clones in other folders.
export CCACHE_BASEDIR  := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: setup build demo test test-plain test-asan test-tsan bench format-check

setup:
	bash tools/setup.sh

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	bash tools/demo.sh $(BUILD)

test: test-plain test-asan test-tsan

test-plain: build
	bash tools/run-tests.sh $(BUILD)

# The address tree is built with clang so that it holds the fuzz targets too; a tree
# configured earlier with another compiler is configured afresh.
test-asan: setup
	grep -qs '^CMAKE_CXX_COMPILER:.*clang' $(BUILD)-asan/CMakeCache.txt || rm -rf $(BUILD)-asan/CMakeCache.txt $(BUILD)-asan/CMakeFiles
	cmake -S . -B $(BUILD)-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DORVIK_SANITIZE=address -DORVIK_BENCHMARKS=OFF \
	      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(BUILD)-asan -j $(JOBS)
	bash tools/run-tests.sh $(BUILD)-asan
	bash tools/run-fuzz.sh $(BUILD)-asan $(FUZZ_SECONDS)

test-tsan: setup
	cmake -S . -B $(BUILD)-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DORVIK_SANITIZE=thread -DORVIK_BENCHMARKS=OFF
	cmake --build $(BUILD)-tsan -j $(JOBS)
	bash tools/run-tests.sh $(BUILD)-tsan

bench: build
	bash tools/run-benchmarks.sh $(BUILD)
