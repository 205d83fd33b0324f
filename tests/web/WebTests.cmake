# The tests of the WebAssembly build: the platform and viewer suites compiled
# with em++ and run in Node (one CTest test a suite: Node starts once), and the
# page end to end in headless Chromium.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(node_main ${CMAKE_CURRENT_SOURCE_DIR}/web/node_main.cpp)
function(pc_node_test_folder dir)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${excluded})
  endforeach()
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" suffix ${dir})
  set(target test_${suffix})
  add_executable(${target} ${sources} ${node_main})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests
    ${CMAKE_CURRENT_SOURCE_DIR}/web)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} gtest gmock)
  target_compile_definitions(${target} PRIVATE
    PC_SOURCE_DIR="${PROJECT_SOURCE_DIR}" PC_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_options(${target} PRIVATE -sENVIRONMENT=node -sEXIT_RUNTIME=1 -lnodefs.js
    -sINITIAL_MEMORY=134217728)
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${PC_WEB_JS_LIBRARY})
  add_test(NAME node_${target} COMMAND node --no-experimental-fetch $<TARGET_FILE:${target}>)
  set_tests_properties(node_${target} PROPERTIES TIMEOUT 600 LABELS node)
endfunction()

pc_node_test_folder(platform/runtime DEPS pc_runtime)
pc_node_test_folder(platform/heap DEPS pc_heap)
# read_ahead_test.cpp: the read-ahead of a tree walk runs on a second thread,
# and this build has no threads (the viewer never reads ahead).
pc_node_test_folder(platform/dos DEPS pc_dos EXCLUDE read_ahead_test.cpp)
pc_node_test_folder(platform/pc DEPS pc_pc)
pc_node_test_folder(platform/adapter DEPS pc_adapter)
# output_test.cpp reads the snaps back through libpng, which this build lacks.
pc_node_test_folder(platform/frontend/headless DEPS platform EXCLUDE output_test.cpp)
pc_node_test_folder(platform/frontend/web DEPS pc_frontend_web)
pc_node_test_folder(viewer/shell DEPS viewer)
pc_node_test_folder(viewer/store DEPS viewer)
pc_node_test_folder(viewer/display DEPS viewer)
pc_node_test_folder(viewer/screens DEPS viewer)

# The page end to end in headless Chromium, against the native program's
# headless front end (PC_NATIVE_ZORIVAN: make test passes the sanitizer
# build's).
set(PC_NATIVE_ZORIVAN "" CACHE FILEPATH "The native zorivan, for the page's reference snaps")
if(PC_NATIVE_ZORIVAN)
  set(page_test_out ${CMAKE_BINARY_DIR}/page-test)
  file(MAKE_DIRECTORY ${page_test_out})
  add_test(NAME web_page COMMAND node --experimental-websocket --no-warnings
    ${CMAKE_CURRENT_SOURCE_DIR}/web/page_test.mjs)
  set_tests_properties(web_page PROPERTIES TIMEOUT 900 RUN_SERIAL ON ENVIRONMENT
    "PC_WEB_DIR=${PC_WEB_DIR};PC_NATIVE_ZORIVAN=${PC_NATIVE_ZORIVAN};PC_SOURCE_DIR=${PROJECT_SOURCE_DIR};PC_TEST_OUT=${page_test_out}")
  # zorivan itself in Node on the host's files against the native program.
  add_test(NAME node_program COMMAND node --test ${CMAKE_CURRENT_SOURCE_DIR}/web/node_program_test.mjs)
  set_tests_properties(node_program PROPERTIES TIMEOUT 300 LABELS node ENVIRONMENT
    "PC_NODE_ZORIVAN=$<TARGET_FILE:zorivan>;PC_NATIVE_ZORIVAN=${PC_NATIVE_ZORIVAN};PC_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endif()
