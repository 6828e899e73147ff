# Build conventions shared by every target of the suite.
include(GenerateExportHeader)
include(GoogleTest)

find_program(FLARION_CCACHE ccache)
if(FLARION_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${FLARION_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${FLARION_CCACHE})
endif()

# Rounding in the drawing code must not depend on the machine: no fused multiply-add, no fast-math.
add_compile_options(-Wall -Wextra -ffp-contract=off)
if(FLARION_WERROR)
  add_compile_options(-Werror)
endif()

if(FLARION_SANITIZE OR FLARION_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(FLARION_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(FLARION_TSAN)
  if(FLARION_SANITIZE OR FLARION_FUZZ)
    message(FATAL_ERROR "FLARION_TSAN builds a tree of its own, without FLARION_SANITIZE or FLARION_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# The test programs whose threads meet (messaging's parked threads, exchange and policy store,
# the window layer's I/O thread and processes, COM reference counts taken on many threads, the
# job server's listener thread):
# labelled tsan, and built together by the flarion_tsan_tests target for the ThreadSanitizer
# tree. Each links only the libraries its tests need, so the tree stays small enough for every
# CI run; pressroom's and the messaging windows' programs need the dialog and drawing layers and
# stay out.
set(FLARION_TSAN_TESTS lexitool_messaging_thread_tests platform_window_tests platform_com_tests
  spoolhost_listener_tests)
if(FLARION_TESTS AND NOT TARGET flarion_tsan_tests)
  add_custom_target(flarion_tsan_tests)
endif()

if(FLARION_TESTS)
  find_package(GTest REQUIRED)
endif()
if(FLARION_BENCH)
  find_package(benchmark REQUIRED)
endif()

# The folder of the platform layer's shared libraries and of the modules they load beside them.
set(FLARION_LIBRARY_DIR ${CMAKE_BINARY_DIR}/lib)

# flarion_library(<target> BASE_NAME <MACRO_PREFIX> EXPORT_HEADER <path under include/>
#                 SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# Makes <target>_obj (an object library that tests link to reach internal code) and the shared
# library <target> built from it, whose exported surface is only what carries <PREFIX>_EXPORT.
function(flarion_library target)
  cmake_parse_arguments(A "" "BASE_NAME;EXPORT_HEADER;OUTPUT_NAME" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target}_obj OBJECT ${A_SOURCES})
  target_include_directories(${target}_obj PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}/include>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target}_obj PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  set_target_properties(${target}_obj PROPERTIES FLARION_DEPS "${A_PUBLIC_DEPS};${A_PRIVATE_DEPS}")
  add_library(${target} SHARED)
  target_link_libraries(${target} PUBLIC ${target}_obj)
  # The platform layer's libraries share one folder (as installed, <prefix>/lib): a program's
  # search path then names one folder of ours, and each system library it needs is looked for
  # there once, not in every module's folder of the build tree first (hundreds of failed opens
  # at every start).
  if(target MATCHES "^platform_")
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${FLARION_LIBRARY_DIR})
  endif()
  if(A_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
  if(A_BASE_NAME)
    generate_export_header(${target} BASE_NAME ${A_BASE_NAME}
      EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/include/${A_EXPORT_HEADER})
    # The object files are compiled for the shared library, so they export.
    target_compile_definitions(${target}_obj PRIVATE ${target}_EXPORTS)
  endif()
endfunction()

# flarion_program(<target> [STATIC]): makes the executable <target> a program of the suite: it
# links platform_program (--help, --version, usage errors and failed allocations, alike in every
# program), carries the suite's version resource, and joins the build's list of programs. STATIC
# links the archive, for a program built on the platform's archives (flarion_static_archive).
function(flarion_program target)
  cmake_parse_arguments(A "STATIC" "" "" ${ARGN})
  if(A_STATIC)
    flarion_static_archive(platform_program)
    target_link_libraries(${target} PRIVATE platform_program_static)
  else()
    target_link_libraries(${target} PRIVATE platform_program)
  endif()
  flarion_version_resource(${target} VERSION ${FLARION_SUITE_VERSION})
  set_property(GLOBAL APPEND PROPERTY FLARION_PROGRAMS ${target})
  # The failing-allocation walk preloads an operator new into the programs: a program takes it
  # only when its sanitizer runtime is a shared library, as gcc links it; clang links it in
  # unless told otherwise.
  if(FLARION_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} --print-file-name=libclang_rt.asan-x86_64.so
      OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(runtime_dir "${runtime}" DIRECTORY)
    target_link_options(${target} PRIVATE -shared-libsan "LINKER:-rpath,${runtime_dir}")
  endif()
endfunction()

# flarion_static_archive(<target>)
# Makes <target>_static, an archive of the object files already built for the shared library
# <target>, for a program that starts faster with its libraries inside it. The libraries of ours
# it depends on come as their archives too. Only a program that loads no module may link it: a
# module linking the shared copy would bring a second copy of the same globals.
function(flarion_static_archive target)
  if(TARGET ${target}_static)
    return()
  endif()
  add_library(${target}_static STATIC $<TARGET_OBJECTS:${target}_obj>)
  target_include_directories(${target}_static INTERFACE
    $<TARGET_PROPERTY:${target}_obj,INTERFACE_INCLUDE_DIRECTORIES>)
  get_target_property(deps ${target}_obj FLARION_DEPS)
  foreach(dep IN LISTS deps)
    if(TARGET ${dep}_obj)
      flarion_static_archive(${dep})
      target_link_libraries(${target}_static PUBLIC ${dep}_static)
    elseif(dep)
      target_link_libraries(${target}_static PUBLIC ${dep})
    endif()
  endforeach()
endfunction()

# flarion_test(<target> LABELS <label>... SOURCES ... DEPS ... [TEST_PREFIX <prefix>])
# TEST_PREFIX tells apart the tests of a second build of the same test sources.
function(flarion_test target)
  if(NOT FLARION_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TEST_PREFIX" "LABELS;SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_DEPS} flarion_testing GTest::gmock GTest::gtest_main)
  if(target IN_LIST FLARION_TSAN_TESTS)
    list(APPEND A_LABELS tsan)
    add_dependencies(flarion_tsan_tests ${target})
  endif()
  flarion_discover_cases(${target} TEST_PREFIX "${A_TEST_PREFIX}" LABELS ${A_LABELS})
endfunction()

# flarion_discover_cases(<target> LABELS <label>... [TEST_PREFIX <prefix>] [TIMEOUT <seconds>]
#                        [CUPS <regex>] [RESOURCE_LOCK <name>])
# Makes each GoogleTest case of the test program <target> a ctest test of its own, found by the
# build, so that no case goes unrun for want of a listing and a case that calls GTEST_SKIP is
# reported skipped. Cases whose names match CUPS need a scheduler: they take the label cups
# instead of the first of LABELS.
function(flarion_discover_cases target)
  cmake_parse_arguments(A "" "TEST_PREFIX;TIMEOUT;CUPS;RESOURCE_LOCK" "LABELS" ${ARGN})
  set(properties "")
  if(A_TIMEOUT)
    set(properties PROPERTIES TIMEOUT ${A_TIMEOUT})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 TEST_PREFIX "${A_TEST_PREFIX}" ${properties})
  # Labels are set once the tests are known: a list given to the discovery's PROPERTIES loses
  # all but its first entry on the way to ctest.
  set(cups_labels ${A_LABELS})
  if(A_CUPS)
    list(POP_FRONT cups_labels)
    list(PREPEND cups_labels cups)
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${file}
    "foreach(case IN LISTS ${target}_TESTS)\n"
    "  set(labels [==[${A_LABELS}]==])\n"
    "  if(NOT [==[${A_CUPS}]==] STREQUAL \"\" AND case MATCHES [==[${A_CUPS}]==])\n"
    "    set(labels [==[${cups_labels}]==])\n"
    "  endif()\n"
    "  set_tests_properties(\${case} PROPERTIES LABELS \"\${labels}\")\n")
  if(A_RESOURCE_LOCK)
    file(APPEND ${file}
      "  set_tests_properties(\${case} PROPERTIES RESOURCE_LOCK [==[${A_RESOURCE_LOCK}]==])\n")
  endif()
  file(APPEND ${file} "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# flarion_fuzz(<name> LABELS <label>... SOURCES ... DEPS ... CORPUS <dir>)
# With FLARION_FUZZ a libFuzzer binary <name>; with FLARION_TESTS a replay program that runs
# every file of the seed corpus through the same entry point, as an ordinary test. A clang tree
# with both (scripts/test) builds the two from the same library objects.
function(flarion_fuzz name)
  cmake_parse_arguments(A "" "CORPUS" "LABELS;SOURCES;DEPS" ${ARGN})
  if(FLARION_FUZZ)
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
    set_property(GLOBAL APPEND PROPERTY FLARION_FUZZ_TARGETS "${name}|${A_CORPUS}")
  endif()
  if(FLARION_TESTS)
    add_executable(${name}_replay ${A_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${A_DEPS})
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${A_CORPUS})
    set_tests_properties(${name}_replay PROPERTIES LABELS "fuzz;${A_LABELS}")
  endif()
endfunction()

# flarion_bench(<target> SOURCES ... DEPS ...)
function(flarion_bench target)
  if(NOT FLARION_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()

# flarion_internal_headers(<name>): the internal headers beside <name>'s sources. Every target of
# the calling folder (the library, its programs and its tests) reaches them through a PRIVATE
# include of src/; <name>_internals offers them to the test helpers, fuzz targets, benchmarks and
# test stand-ins elsewhere, which link it beside <name>_obj (an object library's objects go only
# to the targets that link it directly). Called at the end of the folder's CMakeLists.txt.
function(flarion_internal_headers name)
  add_library(${name}_internals INTERFACE)
  target_include_directories(${name}_internals INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    endif()
  endforeach()
endfunction()
