# The README's commands. `make run` starts ZORIVAN on the samples; `make test`
# builds with the sanitizers and runs every test, with GCC and then with clang.
JOBS ?= $(shell nproc)
BUILD ?= build/release
TEST_BUILD ?= build/asan
# The same build and tests with clang, the fuzz targets (libFuzzer) and the
# benchmarks included, so that every program of the tree is compiled.
CLANG_BUILD ?= build/clang

.PHONY: setup build run test bench clean fuzz fuzz-minimise web web-test bench-web

setup:
	@bash scripts/setup.sh

# `make run` and `make install` build the programs and what they install, not
# the tests and benchmarks: those are built by `make test` and `make bench`.
PROGRAMS ?= zorivan korblane trazconv

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

run: build
	cd samples && ../$(BUILD)/src/zorivan . $(PICTURES)

test: setup
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPC_SANITIZE=ON -DPC_BUILD_BENCH=OFF >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory web-test
	cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug -DPC_FUZZ=ON -DPC_BUILD_BENCH=ON >/dev/null
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

# The web page in build/web: index.html, zorivan.js and zorivan.wasm for a web
# server, zorivan.html to open from disk. Debian's emscripten (its optimiser
# needs NODE_PATH); its build tree is build/web-cmake. em++ is slow and heavy:
# at most two jobs.
WEB_BUILD ?= build/web-cmake
WEB_DIR ?= build/web
WEB_JOBS ?= 2
WEB_ENV = NODE_PATH=/usr/share/nodejs
web: setup
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DPC_WEB_DIR=$(abspath $(WEB_DIR)) >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(WEB_JOBS) --target web

# The platform and viewer suites compiled to WebAssembly and run in Node, and
# the page in headless Chromium against the native program of TEST_BUILD.
web-test: web
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DPC_WEB_DIR=$(abspath $(WEB_DIR)) \
	  -DPC_NATIVE_ZORIVAN=$(abspath $(TEST_BUILD))/src/zorivan >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(WEB_JOBS)
	cd $(WEB_BUILD) && $(WEB_ENV) ctest --output-on-failure -j 1

# The page's figures (bench/web): page ready, key to paint, the hosted build's
# size, and a long key script in Node under WebAssembly against the native
# program of BUILD.
bench-web: web build
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(WEB_JOBS) --target zorivan
	node --experimental-websocket --no-warnings bench/web/bench_page.mjs $(abspath $(WEB_DIR)) \
	  $(abspath $(WEB_BUILD))/src/zorivan.js $(abspath $(BUILD))/src/zorivan $(abspath samples)

# The DOS and clean-up tests (the read-ahead's worker thread above all) under
# clang's ThreadSanitizer. Not part of `make test`: it builds the viewer once
# more for the end-to-end walks.
TSAN_BUILD ?= build/tsan
.PHONY: tsan
tsan: setup
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 -DCMAKE_BUILD_TYPE=Debug -DPC_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_platform_dos test_cleanup
	$(TSAN_BUILD)/tests/test_platform_dos
	$(TSAN_BUILD)/tests/test_cleanup

# The libFuzzer targets of fuzz/, built with clang: each runs SECONDS, two at a
# time; new corpus entries stay in fuzz/corpus/<target>.
FUZZ_BUILD ?= build/fuzz
SECONDS ?= 60

fuzz: setup
	bash fuzz/run.sh run $(FUZZ_BUILD) $(SECONDS)

fuzz-minimise: setup
	bash fuzz/run.sh minimise $(FUZZ_BUILD)

bench: build
	cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

# Installs the programs, manual pages, desktop entry, MIME types, completion,
# samples and desktop plugins under PREFIX; DESTDIR stages the install in
# another root. Under /usr and /usr/local the plugins go where the system's
# gdk-pixbuf and Qt find them, and gdk-pixbuf's loader cache is refreshed.
PREFIX ?= /usr/local
SYSTEM_PLUGIN_DIRS = $(if $(filter /usr /usr/ /usr/local /usr/local/,$(PREFIX)),ON,OFF)
.PHONY: install deb
install: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  -DPC_SYSTEM_PLUGIN_DIRS=$(SYSTEM_PLUGIN_DIRS) -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target package_files
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX) --strip

# The Debian packages build/zorivan*_<version>_<arch>.deb (the programs, the
# shared files, the gdk-pixbuf loader, the Qt plugins), for /usr, built with
# Debian's hardening flags; only what the packages hold is compiled.
DEB_BUILD ?= build/deb
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb: setup
	cmake -S . -B $(DEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPC_BUILD_BENCH=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CXXFLAGS) $$($(DEB_FLAGS) CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" >/dev/null
	cmake --build $(DEB_BUILD) -j $(JOBS) --target package_files
	cpack --config $(DEB_BUILD)/CPackConfig.cmake -B build

clean:
	rm -rf build
