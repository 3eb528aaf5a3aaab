# Helpers that give every library, test, fuzz target and benchmark the same shape.

# Every test is labelled: `unit` (the code under test runs in the test's own process) or `integration` (the
# test starts programs of the system, named by PROGRAMS: they are built before it and found through
# QLKB_BIN_DIR). `ctest -L unit` runs the quick ones alone.
function(qlkb_register_test name programs labels)
  add_test(NAME ${name} COMMAND ${name})
  if(programs)
    add_dependencies(${name} ${programs})
    set(kind integration)
  else()
    set(kind unit)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QLKB_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QLKB_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    LABELS "${kind};${labels}" TIMEOUT 300)
endfunction()

# qlkb_gtest(NAME SOURCES a.cpp b.cpp LIBS qlkb::db [PROGRAMS QLKBServer ...] [LABELS x] [GUI_MAIN])
# A GoogleTest executable registered with ctest (one ctest entry per executable). GUI_MAIN: its tests
# need a QGuiApplication, which the main of qlkb::test_gui_main makes before running them.
function(qlkb_gtest name)
  cmake_parse_arguments(T "GUI_MAIN" "" "SOURCES;LIBS;PROGRAMS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI_MAIN)
    set(main qlkb::test_gui_main)
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE qlkb::options GTest::gtest GTest::gmock ${main} ${T_LIBS})
  qlkb_register_test(${name} "${T_PROGRAMS}" "${T_LABELS}")
endfunction()

# qlkb_qtest(NAME SOURCES a.cpp LIBS Qt6::Widgets ... [PROGRAMS QLKBServer ...] [LABELS x])
# A Qt Test executable (QObject / GUI code), run headless on the offscreen platform.
function(qlkb_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROGRAMS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE qlkb::options Qt6::Test ${T_LIBS})
  qlkb_register_test(${name} "${T_PROGRAMS}" "${T_LABELS}")
endfunction()

# qlkb_fuzzer(NAME SOURCES fuzz_x.cpp LIBS qlkb::db)
# The source defines LLVMFuzzerTestOneInput. With QLKB_FUZZ (clang) it becomes a libFuzzer binary;
# otherwise it links a small driver that replays the seed corpus fuzz/corpus/NAME and a fixed set of
# pseudo-random inputs, registered as a ctest so every fuzz target is built and exercised by CI.
function(qlkb_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE qlkb::options ${F_LIBS})
  if(QLKB_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME ${name} COMMAND ${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(${name} PROPERTIES LABELS "unit;fuzz" TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# qlkb_bench(NAME SOURCES b.cpp LIBS ...): a Google Benchmark executable (not run by ctest). Only for
# bench/, which the top level adds when QLKB_BENCH is on.
function(qlkb_bench name)
  if(NOT QLKB_BENCH)
    message(FATAL_ERROR "qlkb_bench(${name}): the benchmarks are off (QLKB_BENCH)")
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE qlkb::options benchmark::benchmark ${B_LIBS})
endfunction()
