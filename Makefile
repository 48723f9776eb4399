# Drives the build trees. `make run` starts KANDEL under Wine; `make test` builds
# every tree and runs every test. Both install what is missing first.
JOBS ?= $(shell nproc)
BUILD := build
TREES := native asan win fuzz
SHELL := /bin/bash
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps native asan win fuzz test test-native test-asan test-win test-fuzz run clean

all: native asan win

deps:
	@scripts/deps.sh

$(BUILD)/native/build.ninja:
	cmake -S . -B $(BUILD)/native $(CMAKE_FLAGS)
$(BUILD)/asan/build.ninja:
	cmake -S . -B $(BUILD)/asan $(CMAKE_FLAGS) -DKW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
$(BUILD)/win/build.ninja:
	cmake -S . -B $(BUILD)/win $(CMAKE_FLAGS) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
$(BUILD)/fuzz/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/fuzz $(CMAKE_FLAGS) -DKW_FUZZ=ON -DKW_SANITIZE=ON

native: deps $(BUILD)/native/build.ninja
	cmake --build $(BUILD)/native -j $(JOBS)
asan: deps $(BUILD)/asan/build.ninja
	cmake --build $(BUILD)/asan -j $(JOBS)
win: deps $(BUILD)/win/build.ninja
	cmake --build $(BUILD)/win -j $(JOBS)
fuzz: deps $(BUILD)/fuzz/build.ninja
	cmake --build $(BUILD)/fuzz -j $(JOBS)

test-native: native
	ctest --test-dir $(BUILD)/native -j $(JOBS) --output-on-failure
test-asan: asan
	ctest --test-dir $(BUILD)/asan -j $(JOBS) --output-on-failure
test-win: win
	scripts/with-display.sh ctest --test-dir $(BUILD)/win -j $(JOBS) --output-on-failure
test-fuzz: fuzz
	scripts/fuzz-smoke.sh $(BUILD)/fuzz

# Every tree is built and tested even when an earlier one fails; the summary
# of each comes at the end, and the target fails when any of them did.
test: deps
	@set -o pipefail; status=0; summary=""; \
	for t in $(TREES); do \
	  log=$(BUILD)/test-$$t.log; mkdir -p $(BUILD); \
	  if $(MAKE) --no-print-directory test-$$t 2>&1 | tee $$log; then result=passed; else result=FAILED; status=1; fi; \
	  line=$$(grep -E 'tests passed|^fuzz targets:|no fuzz targets' $$log | tail -1); \
	  summary="$$summary$$t: $$result$${line:+ ($$line)}"$$'\n'; \
	done; \
	echo "=== make test ==="; printf '%s' "$$summary"; exit $$status

run: win
	scripts/with-display.sh scripts/run-kandel.sh $(BUILD)/win

clean:
	rm -rf $(BUILD)
