# Build conventions shared by every folder: warnings, sanitizers, deliverable naming, tests.

add_library(torven_build_flags INTERFACE)
target_compile_options(torven_build_flags INTERFACE -Wall -Wextra -Wpedantic)
# GNU-unique symbols would pin a loaded module in memory: unloading must unload.
target_compile_options(torven_build_flags INTERFACE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
if(TORVEN_WERROR)
  target_compile_options(torven_build_flags INTERFACE -Werror)
endif()
target_include_directories(torven_build_flags INTERFACE ${PROJECT_SOURCE_DIR})
# Code that only checks the product (test programs, their support libraries,
# benchmarks: targets with the property TORVEN_TEST_CODE) carries neither the
# fuzzers' coverage nor the undefined-behaviour checks, which are about the
# product's code and were two fifths of a test source's compile time; it
# keeps the address and thread checks, which guard the buffers it hands over.
set(torven_test_code $<BOOL:$<TARGET_PROPERTY:TORVEN_TEST_CODE>>)
if(TORVEN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TORVEN_FUZZ needs clang (libFuzzer): configure with the asan preset")
  endif()
  # Coverage for everything the fuzzers reach; the fuzzer main comes with each target.
  target_compile_options(torven_build_flags INTERFACE $<$<NOT:${torven_test_code}>:-fsanitize=fuzzer-no-link>)
endif()
if(TORVEN_SANITIZE)
  string(REPLACE "," "$<COMMA>" product_checks "${TORVEN_SANITIZE}")
  string(REGEX REPLACE ",?undefined" "" test_checks "${TORVEN_SANITIZE}")
  string(REPLACE "," "$<COMMA>" test_checks "${test_checks}")
  target_compile_options(torven_build_flags INTERFACE
    -fsanitize=$<IF:${torven_test_code},${test_checks},${product_checks}>
    -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(torven_build_flags INTERFACE -fsanitize=${TORVEN_SANITIZE})
endif()
function(torven_mark_test_code target)
  set_target_properties(${target} PROPERTIES TORVEN_TEST_CODE ON)
endfunction()

# The product's libraries and modules compile their sources in batches (one
# compiler run per batch, CMake's unity build): parsing the same headers once
# per batch instead of once per source was most of their build time. So two
# sources of one library must not both define a file-scope name (static, or in
# an anonymous namespace): every build stops on it, not just CI's. Test
# programs and the test folders' libraries are batched the same way (and share
# a precompiled header too); fuzz targets compile file by file. A developer
# bisecting a compile error can turn this off.
option(TORVEN_UNITY_BUILD "Compile the sources of libraries, modules and test programs in batches" ON)
function(torven_batch_sources target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${TORVEN_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 32)
  if(TORVEN_UNITY_BUILD)
    # gcc reads the sources of a batch as headers of its batch file, and
    # warns when a class of a header holds a type of an anonymous namespace.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# mold links a sanitized test program in less than half of lld's CPU time,
# and lld in about half of the default linker's. One thread per link: the
# build runs many links side by side, and mold's threads only add CPU there.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold TORVEN_HAVE_MOLD)
if(TORVEN_HAVE_MOLD)
  add_link_options(-fuse-ld=mold -Wl,--thread-count=1)
else()
  check_linker_flag(CXX -fuse-ld=lld TORVEN_HAVE_LLD)
  if(TORVEN_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Shared libraries that the system names as Windows DLLs keep that file name
# ("NvBioAPI.dll"): the names are written into the registry and compared.
set(TORVEN_MODULE_DIR ${PROJECT_BINARY_DIR}/modules)

# EXPORTS lists the name patterns the module exports (its C entry points,
# e.g. "BioAPI_*"); everything else, the C++ runtime's weak symbols included,
# stays inside.
function(torven_deliverable_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;EXPORTS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  torven_batch_sources(${name})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".dll" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${TORVEN_MODULE_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE torven_build_flags ${ARG_LIBS})
  if(ARG_EXPORTS)
    list(JOIN ARG_EXPORTS "; " patterns)
    set(version_script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
    # Written only when it changes: a rewrite at each configure relinked the module.
    file(CONFIGURE OUTPUT ${version_script} CONTENT "{\n  global: ${patterns};\n  local: *;\n};\n" @ONLY)
    target_link_options(${name} PRIVATE -Wl,--version-script=${version_script})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${version_script})
  endif()
endfunction()

# Internal static libraries, linked into deliverables and tests.
function(torven_internal_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  torven_batch_sources(${name})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PUBLIC torven_build_flags ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_LIBS})
endfunction()

# The ThreadSanitizer run builds only this target: the concurrency suites.
add_custom_target(torven_concurrency_tests)

# Test programs stay out of "all", so a build for the demo and the benchmarks
# compiles none of them; the presets that run tests build this target too.
add_custom_target(torven_tests)

# The static and object libraries of the test folders (fixtures, support
# code) follow the test programs out of "all": only linking uses them, so a
# program in "all" that links one still gets it built. Shared modules (the
# fake providers and probes) stay in "all", as tests load some of them by
# path without a build dependency. All of them are test code, in batches.
function(torven_leave_test_libraries_out_of_all dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|OBJECT|SHARED)_LIBRARY$")
      if(NOT type STREQUAL "SHARED_LIBRARY")
        set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
      endif()
      torven_mark_test_code(${target})
      torven_batch_sources(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    torven_leave_test_libraries_out_of_all(${subdir})
  endforeach()
endfunction()

# What every compile of a test program's own sources shares. They are costly
# to compile (GoogleTest's macros) and cheap to run, so in every build they
# compile at -O0 with line tables only; the code under test keeps its build's
# optimisation (the sanitizer presets build it at -O1, so that it runs at a
# useful speed).
function(torven_test_compile_setup target)
  torven_mark_test_code(${target})
  target_link_libraries(${target} PRIVATE torven_build_flags torven_test_support GTest::gtest GTest::gmock)
  target_compile_options(${target} PRIVATE -O0 -g1)
endfunction()

# ccache caches a source compiled with a precompiled header only with this
# sloppiness, so such targets compile through this launcher; and a clang
# header only without its build time stamp, which the headers' hosts leave
# out. A target whose sources use __DATE__ or __TIME__ sets
# DISABLE_PRECOMPILE_HEADERS, so that ccache still sees them.
function(torven_compile_through_pch_ccache target)
  if(CCACHE_PROGRAM)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CCACHE_PROGRAM}")
  endif()
endfunction()
function(torven_host_precompiled_headers host)
  target_compile_options(${host} PRIVATE $<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>)
  target_precompile_headers(${host} PRIVATE ${ARGN})
  torven_compile_through_pch_ccache(${host})
endfunction()
function(torven_reuse_precompiled_headers target host)
  target_precompile_headers(${target} REUSE_FROM ${host})
  torven_compile_through_pch_ccache(${target})
endfunction()

# The standard headers most sources use, compiled once per build for each
# kind of compile that uses them.
set(torven_common_standard_headers
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <filesystem> <fstream> <functional> <future> <map> <memory> <mutex>
  <optional> <span> <sstream> <string> <string_view> <thread> <utility> <vector>)

# GoogleTest's header and the common standard headers, compiled once per
# build and reused by every test program: parsing them was most of a test
# source's compile time. Its host compiles with the test programs' flags
# (GCC refuses a header made with others, and -Winvalid-pch under -Werror
# stops the build if it ever does), position-independent as an executable.
add_library(torven_test_pch OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/precompiled_header_host.cpp)
set_target_properties(torven_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_compile_options(torven_test_pch PRIVATE -fPIE)
torven_test_compile_setup(torven_test_pch)
torven_host_precompiled_headers(torven_test_pch <gtest/gtest.h> ${torven_common_standard_headers})

# One GoogleTest executable; its one label goes onto every test it holds
# ("concurrency" marks the suites that also run under ThreadSanitizer). A
# source that several test programs need goes into a library they link
# (add_library), never into the SOURCES of each.
# CTest knows the program twice: each of its tests on its own (also labelled
# "case"), so that -R picks one test, and the whole program as one test
# named after it (also labelled "program"), which is what scripts/test runs:
# a sanitizer build spends about a third of a CPU-second starting a process
# and checking it for leaks, more than most tests take. The presets run the
# cases; the *-programs presets run the programs. A test that must be the
# first of its process (it checks what a process does once) is named in
# OWN_PROCESS: the program's run leaves it out, and it runs alone as
# <program>.<Suite.Test>.
function(torven_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;OWN_PROCESS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  add_dependencies(torven_tests ${name})
  torven_batch_sources(${name})
  torven_test_compile_setup(${name})
  torven_reuse_precompiled_headers(${name} torven_test_pch)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} torven_program_machine_root GTest::gtest_main)
  set(label ${ARG_LABEL})
  if(NOT label)
    set(label unit)
  endif()
  if(label STREQUAL "concurrency")
    add_dependencies(torven_concurrency_tests ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_LIST ${name}_cases)
  # The discovery sets one value per property; the cases' labels are set
  # after it, from the list of what it found.
  set(case_labels ${CMAKE_CURRENT_BINARY_DIR}/${name}_case_labels.cmake)
  file(WRITE ${case_labels}
    "foreach(test IN LISTS ${name}_cases)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${label};case\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${case_labels})
  set(runs ${name})
  if(ARG_OWN_PROCESS)
    list(JOIN ARG_OWN_PROCESS ":" alone)
    add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${alone})
    foreach(test IN LISTS ARG_OWN_PROCESS)
      add_test(NAME ${name}.${test} COMMAND ${name} --gtest_filter=${test})
      # A name that matches no test would pass without running anything.
      set_tests_properties(${name}.${test} PROPERTIES FAIL_REGULAR_EXPRESSION "\\] 0 tests")
      list(APPEND runs ${name}.${test})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # A failure shows the failed tests' output and the summary only; a whole
  # program takes longer than the presets' time-out for one test.
  set_tests_properties(${runs} PROPERTIES LABELS "${label};program"
    ENVIRONMENT GTEST_BRIEF=1 TIMEOUT 900)
endfunction()

# A libFuzzer target, built with the test programs. In the build with
# TORVEN_FUZZ (clang, ASan+UBSan: the asan preset) it is a real fuzzer, and
# its test replays the files in fuzz/corpus/<name>/ (seeds and every find)
# through libFuzzer itself; in every other build the test is the target over
# a small replay main. Either way regressions are caught by the test suites.
add_custom_target(torven_fuzzers)
if(NOT TORVEN_FUZZ)
  add_library(torven_fuzz_replay_main OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(torven_fuzz_replay_main PRIVATE torven_build_flags)
endif()
function(torven_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  add_dependencies(torven_tests ${name})
  target_link_libraries(${name} PRIVATE torven_build_flags ${ARG_LIBS} torven_program_machine_root)
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(TORVEN_FUZZ)
    # Everything is compiled with the fuzzer's coverage; this links its main.
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(torven_fuzzers ${name})
    add_test(NAME ${name}.replay COMMAND ${name} -runs=0 ${corpus})
  else()
    target_link_libraries(${name} PRIVATE torven_fuzz_replay_main)
    add_test(NAME ${name}.replay COMMAND ${name} ${corpus})
  endif()
  set_tests_properties(${name}.replay PROPERTIES LABELS fuzz)
endfunction()

# A resource-only module read as a data file (platform/data_module.h): the
# texts its SOURCES define (DataModuleTexts()) are written at build time into
# TORVEN_MODULE_DIR/<name>.dll by a small generator program, with the
# product's version block.
# The generators share their main, compiled once.
function(torven_data_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  if(NOT TARGET torven_data_module_writer_main)
    add_library(torven_data_module_writer_main OBJECT ${PROJECT_SOURCE_DIR}/platform/data_modules/data_module_writer.cpp)
    target_link_libraries(torven_data_module_writer_main PRIVATE torven_build_flags torven_platform)
  endif()
  set(writer ${name}_data_module_writer)
  add_executable(${writer} ${ARG_SOURCES})
  target_link_libraries(${writer} PRIVATE torven_build_flags torven_data_module_writer_main torven_platform)
  set(file ${TORVEN_MODULE_DIR}/${name}.dll)
  add_custom_command(OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TORVEN_MODULE_DIR}
    COMMAND ${writer} ${file} ${PROJECT_VERSION}
    DEPENDS ${writer} VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${file})
endfunction()

# Every other target (the product's libraries, modules and programs, the
# fuzz targets, the test folders' libraries and modules, the benchmarks)
# reuses a precompiled header of the common standard headers: with the
# sources batched, parsing them was still a sixth of a product batch's
# compile time, and more of a small source's. Clang takes a header made
# with other definitions and other optimisation levels above -O0 (the
# optimised libraries), but not one made for another kind of code: test
# code (without the product's checks) or product, a library (PIC) or an
# executable (PIE), hidden visibility or not. So there is one header per
# kind, built only where a target of that kind is. GCC takes a header only
# under the very flags it was made with, so its builds parse the headers
# each time, as before.
function(torven_standard_headers_host kind result)
  set(host torven_${kind}_pch)
  set(${result} ${host} PARENT_SCOPE)
  if(TARGET ${host})
    return()
  endif()
  add_library(${host} OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/precompiled_header_host.cpp)
  target_link_libraries(${host} PRIVATE torven_build_flags)
  if(kind MATCHES "^test_")
    torven_mark_test_code(${host})
  endif()
  if(kind MATCHES "_pie")
    set_target_properties(${host} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${host} PRIVATE -fPIE)
  endif()
  if(kind MATCHES "_hidden$")
    set_target_properties(${host} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  torven_host_precompiled_headers(${host} ${torven_common_standard_headers})
endfunction()

function(torven_precompile_standard_headers_below dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
    get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
    if(NOT type MATCHES "^(EXECUTABLE|(STATIC|SHARED|MODULE|OBJECT)_LIBRARY)$" OR own OR reused OR disabled OR NOT pic)
      continue()
    endif()
    get_target_property(test_code ${target} TORVEN_TEST_CODE)
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    set(kind product)
    if(test_code)
      set(kind test)
    endif()
    if(type STREQUAL "EXECUTABLE")
      string(APPEND kind _pie)
    else()
      string(APPEND kind _pic)
    endif()
    if(visibility STREQUAL "hidden")
      string(APPEND kind _hidden)
    endif()
    torven_standard_headers_host(${kind} host)
    torven_reuse_precompiled_headers(${target} ${host})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    torven_precompile_standard_headers_below(${subdir})
  endforeach()
endfunction()

# Called once, at the end of the top folder, when every target is known and
# marked.
function(torven_precompile_standard_headers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    torven_precompile_standard_headers_below(${PROJECT_SOURCE_DIR})
  endif()
endfunction()
