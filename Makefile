# The README's commands. `make run` starts ZORIVAN on the samples; `make test`
# builds with the sanitizers and runs every test.
JOBS ?= $(shell nproc)
BUILD ?= build/release
TEST_BUILD ?= build/asan

.PHONY: setup build run test bench clean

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

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build
