# The README's commands. `make run` starts ZORIVAN on the samples; `make test`
# builds with the sanitizers and runs every test, with GCC and then with clang.
JOBS ?= $(shell nproc)
BUILD ?= build/release
TEST_BUILD ?= build/asan
# The same build and tests with clang, the fuzz targets (libFuzzer) included.
CLANG_BUILD ?= build/clang

.PHONY: setup build run test bench clean fuzz fuzz-minimise

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd samples && ../$(BUILD)/src/zorivan . $(PICTURES)

test: setup
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPC_SANITIZE=ON -DPC_BUILD_BENCH=OFF >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug -DPC_FUZZ=ON -DPC_BUILD_BENCH=OFF >/dev/null
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets of fuzz/, built with clang: each runs SECONDS, two at a
# time; new corpus entries stay in fuzz/corpus/<target>.
FUZZ_BUILD ?= build/fuzz
SECONDS ?= 60

fuzz: setup
	bash fuzz/run.sh run $(FUZZ_BUILD) $(SECONDS)

fuzz-minimise: setup
	bash fuzz/run.sh minimise $(FUZZ_BUILD)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build
