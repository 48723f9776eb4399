# Helpers shared by every module's CMakeLists.

set(KW_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(KW_TEST_DATA ${CMAKE_SOURCE_DIR}/tests/data)
# The test programs' folders: under the system's temporary folder, so that
# the paths of the files tests make stay short wherever the tree lies, in a
# folder named after the build tree, so that trees never share one.
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(kw_temp_root "$ENV{TMPDIR}")
else()
  set(kw_temp_root /tmp)
endif()
string(MD5 kw_tree_id "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${kw_tree_id}" 0 10 kw_tree_id)
set(KW_TEST_TMP "${kw_temp_root}/kwt-${kw_tree_id}")

# kw_test(name SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l] [WINE_ONLY] [NATIVE_ONLY] [OWN_PREFIX])
# One CTest entry per test program; in the Win64 tree it runs under Wine.
# OWN_PREFIX: a Wine prefix of the program's own, made new for every run and
# ended with it (for programs that change what the prefix holds).
function(kw_test name)
  cmake_parse_arguments(T "WINE_ONLY;NATIVE_ONLY;OWN_PREFIX" "" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  if(T_WINE_ONLY AND NOT WIN32)
    return()
  endif()
  if(T_NATIVE_ONLY AND WIN32)
    return()
  endif()
  # Each program runs in a folder of its own (tests/test_folder.cpp).
  add_executable(${name} ${T_SOURCES} ${KW_SOURCE_DIR}/tests/test_folder.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${KW_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE KW_TEST_PROGRAM="${name}" KW_TEST_GTEST=1)
  if(WIN32)
    # Process starts that Wine fails now and then under load are tried again.
    target_sources(${name} PRIVATE ${KW_SOURCE_DIR}/tests/process_start_retry.cpp)
    target_link_options(${name} PRIVATE -Wl,--wrap=__imp_CreateProcessA)
  endif()
  target_compile_definitions(${name} PRIVATE KW_TEST_DATA="${KW_TEST_DATA}")
  set(env "KW_TEST_TMP=${KW_TEST_TMP}")
  if(WIN32 AND T_OWN_PREFIX)
    add_test(NAME ${name} COMMAND ${KW_SOURCE_DIR}/scripts/own-prefix.sh ${CMAKE_BINARY_DIR}/wineprefix-${name}
             $<TARGET_FILE:${name}> --gtest_brief=1)
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    if(WIN32)
      list(APPEND env "KW_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
endfunction()

# kw_fuzz(name SOURCES ... LIBS ...): a libFuzzer target, built only with KW_FUZZ.
# Its corpus lives in tests/fuzz/corpus/<name>; CI replays it and runs briefly.
function(kw_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KW_FUZZ OR WIN32)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# kw_bench(name SOURCES ... LIBS ...): a Google Benchmark program, native only.
# CTest runs it once in smoke mode (KW_BENCH_SMOKE=1: tiny sizes, one pass);
# the real figures come from running it by hand.
function(kw_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(WIN32 OR KW_FUZZ)
    return()
  endif()
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    message(WARNING "Google Benchmark not found: ${name} not built")
    return()
  endif()
  add_executable(${name} ${B_SOURCES} ${KW_SOURCE_DIR}/tests/test_folder.cpp)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${KW_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE KW_TEST_PROGRAM="${name}")
  target_compile_options(${name} PRIVATE -O2)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_test(NAME ${name}_smoke COMMAND ${name} --benchmark_min_time=0.001)
  set_tests_properties(${name}_smoke PROPERTIES ENVIRONMENT "KW_BENCH_SMOKE=1;KW_TEST_TMP=${KW_TEST_TMP}"
                       LABELS bench TIMEOUT 300)
endfunction()
