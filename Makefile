# Drives the build trees. `make run` starts KANDEL under Wine; `make test` builds
# every tree and runs every test. Both install what is missing first.
JOBS ?= $(shell nproc)
BUILD := build
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps native asan win fuzz test test-native test-asan test-win run clean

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

test: test-native test-asan test-win test-fuzz

run: win
	scripts/with-display.sh scripts/run-kandel.sh $(BUILD)/win

clean:
	rm -rf $(BUILD)
