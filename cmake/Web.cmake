# Compiler and linker settings of the WebAssembly build (Debian's emscripten).
#
# Exceptions are emscripten's JavaScript-based ones (-fexceptions): the
# run-time error that ends a program is an exception, and the wasm-native
# kind (-fwasm-exceptions) does not survive ASYNCIFY's pass in emscripten 3.1.
#
# Only the run-time's RunProgram catches (src/CMakeLists.txt): a call
# elsewhere needs no trampoline through JavaScript.
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1048576)
# Emscripten's system calls where they cost the DOS layer most: file times to
# the millisecond, where emscripten's stat gives whole seconds; fewer host
# calls under Node (src/web/syscalls.js). Every program names it in
# LINK_DEPENDS.
set(PC_WEB_JS_LIBRARY ${PROJECT_SOURCE_DIR}/src/web/syscalls.js)
add_link_options(--js-library ${PC_WEB_JS_LIBRARY})
# The optimiser inlines every function with one caller, however large: the
# command loop and everything below it became one function that runs for the
# whole session. A WebAssembly engine compiles a hot function with its
# optimising tier only for its later calls, so it spent tens of milliseconds
# of processor time on bodies that were never called again. Functions with
# one caller are inlined up to a modest size instead.
add_link_options("-sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=1000")
# Size matters more than the last per cent of speed on a page, and -O2 keeps
# the build time of the whole tree within reason on a shared machine.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
# Debian's emscripten 3.1 runs its output in Node 20 only without Node's own
# fetch (its file loader tells Node apart from a browser by fetch's absence).
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-experimental-fetch)
