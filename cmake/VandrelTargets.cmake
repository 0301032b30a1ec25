# Helpers that give every target of ours the same flags.

set(VANDREL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

function(vandrel_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VANDREL_WERROR AND NOT VANDREL_SANITIZE)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(VANDREL_FUZZ)
    # Coverage for libFuzzer in every library a fuzzer links, not only in its entry file.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(VANDREL_SANITIZE)
    target_compile_options(${target} PRIVATE ${VANDREL_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# vandrel_library(name SOURCES a.cpp ... [DEPS target ...])
# Headers are included from the project root: #include "core/recipe.h".
function(vandrel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  vandrel_flags(${name})
endfunction()

# vandrel_test(name SOURCES a_test.cpp ... [DEPS target ...])
# One test executable per component; CTest runs each executable as one test.
function(vandrel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    VANDREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VANDREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  vandrel_flags(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;QT_QPA_PLATFORM=offscreen")
endfunction()

# vandrel_bench(name SOURCES a.cpp ... [DEPS target ...])
function(vandrel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  vandrel_flags(${name})
endfunction()
