# Helpers that give every target of ours the same flags.

set(VANDREL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

function(vandrel_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 at -O3 warns of overlapping copies inside std::string's own operator+ (its bug
    # 105329) wherever a literal is added to a temporary string; nothing of ours overlaps.
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-restrict>)
  endif()
  if(VANDREL_WERROR AND NOT VANDREL_SANITIZE)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(VANDREL_FUZZ)
    # Coverage for libFuzzer in every library a fuzzer links, not only in its entry file.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(VANDREL_FUZZ_AFL)
    # GCC's own coverage calls, which fuzz/afl_coverage.cpp folds into AFL++'s map.
    target_compile_options(${target} PRIVATE -fsanitize-coverage=trace-pc)
  endif()
  if(VANDREL_SANITIZE)
    target_compile_options(${target} PRIVATE ${VANDREL_SANITIZER_FLAGS})
    # GCC's flow-based warnings misfire on instrumented code (inlined std::stop_source, a
    # vector resize); the optimised build keeps them, as errors.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized -Wno-stringop-overflow)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A live test's time limit, only a last guard: beside other builds a passing run of the sanitizer
# build has taken three quarters of the optimised build's limit. Twice that leaves room, and keeps
# a test that hangs from eating a whole run's time (its waits inside stretch further, see
# tests/support/wait_until.h).
function(vandrel_live_test_timeout test seconds)
  if(VANDREL_SANITIZE)
    math(EXPR seconds "${seconds} * 2")
  endif()
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
endfunction()

# Runs a test program of many live tests as `shards` tests of CTest, each a share of its tests
# (GoogleTest's sharding), so that they run side by side and each keeps within its time limit.
# The first keeps the program's name; each has the program's environment and the given limit.
function(vandrel_sharded_live_test test shards seconds)
  get_test_property(${test} ENVIRONMENT environment)
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    set(name ${test})
    if(shard GREATER 0)
      set(name ${test}_${shard})
      add_test(NAME ${name} COMMAND ${test} --gtest_brief=1)
    endif()
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
    vandrel_live_test_timeout(${name} ${seconds})
  endforeach()
endfunction()

# Qt's meta-object compiler for the target's own QObject classes, and none of Qt's
# bare keywords ("signals", "slots", "emit"): GLib, under the picture libraries,
# and our own code use those words as names. Users of a library get the same.
function(vandrel_qt name scope)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_compile_definitions(${name} ${scope} QT_NO_KEYWORDS)
endfunction()

# vandrel_library(name SOURCES a.cpp ... [PUBLIC target ...] [PRIVATE target ...] [QT])
# PUBLIC: what the library's own headers include (its users get it too);
# PRIVATE: what only its sources use, third-party packages as a rule.
# QT: Qt's meta-object compiler and none of its bare keywords (see vandrel_qt).
# Headers are included from the project root: #include "core/recipe.h".
function(vandrel_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY VANDREL_LIBRARIES ${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  vandrel_flags(${name})
  if(ARG_QT)
    vandrel_qt(${name} PUBLIC)
  endif()
endfunction()

# vandrel_test(name SOURCES a_test.cpp ... [PRIVATE target ...] [QT])
# One test executable per component; CTest runs each executable as one test.
function(vandrel_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;PRIVATE" ${ARGN})
  if(NOT TARGET vandrel_failure_recap)
    add_library(vandrel_failure_recap OBJECT ${PROJECT_SOURCE_DIR}/tests/support/failure_recap.cpp)
    target_link_libraries(vandrel_failure_recap PRIVATE GTest::gtest)
    vandrel_flags(vandrel_failure_recap)
  endif()
  add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:vandrel_failure_recap>)
  target_link_libraries(${name} PRIVATE ${ARG_PRIVATE} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    VANDREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VANDREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  vandrel_flags(${name})
  if(ARG_QT)
    vandrel_qt(${name} PRIVATE)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;QT_QPA_PLATFORM=offscreen")
endfunction()

# vandrel_bench(name SOURCES a.cpp ... [PRIVATE target ...])
function(vandrel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PRIVATE" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_PRIVATE} benchmark::benchmark)
  vandrel_flags(${name})
endfunction()

# vandrel_fuzzer(name SOURCES fuzzer.cpp [PRIVATE target ...])
# Each fuzzer lives in fuzz/<name>/ with fuzzer.cpp (defining LLVMFuzzerTestOneInput)
# and its seed corpus in corpus/. Normal builds link it with a replay driver and
# run the corpus once as a test; -DVANDREL_FUZZ=ON with clang builds a real
# libFuzzer binary, -DVANDREL_FUZZ_AFL=ON with GCC a binary for AFL++.
function(vandrel_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PRIVATE" ${ARGN})
  set(target fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_PRIVATE})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  vandrel_flags(${target})
  if(VANDREL_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  elseif(VANDREL_FUZZ_AFL)
    target_link_libraries(${target} PRIVATE vandrel_fuzz_afl)
  else()
    target_link_libraries(${target} PRIVATE vandrel_fuzz_replay)
    add_test(NAME ${target}_corpus COMMAND ${target} ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
    set_tests_properties(${target}_corpus PROPERTIES
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
endfunction()

# Adds every folder directly under the current one that has a CMakeLists.txt,
# in name order.
function(vandrel_add_subfolders)
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT entries)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${entry} AND EXISTS ${entry}/CMakeLists.txt)
      add_subdirectory(${entry})
    endif()
  endforeach()
endfunction()
