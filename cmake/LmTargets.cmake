# Build helpers shared by every folder: one library per layer, one GoogleTest binary per
# library, fuzz targets and benchmarks.

# ---- flags ---------------------------------------------------------------------------------
add_library(lm_flags INTERFACE)
target_compile_options(lm_flags INTERFACE -Wall -Wextra)
if(LM_WERROR)
  target_compile_options(lm_flags INTERFACE -Werror)
endif()
target_include_directories(lm_flags INTERFACE ${CMAKE_SOURCE_DIR})
target_link_libraries(lm_flags INTERFACE Threads::Threads)

# Text is GBK throughout; sources are UTF-8. clang has no GBK execution charset, so the fuzz
# tree keeps UTF-8 literals (the parsers under fuzzing do not depend on them).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(lm_flags INTERFACE -finput-charset=UTF-8 -fexec-charset=GBK)
  set(LM_GBK_LITERALS ON)
else()
  set(LM_GBK_LITERALS OFF)
endif()

if(LM_FUZZ)
  target_compile_options(lm_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1)
  target_link_options(lm_flags INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(lm_flags INTERFACE LM_FUZZ_BUILD=1)
elseif(CMAKE_BUILD_TYPE STREQUAL "Debug" AND LM_SANITIZE)
  target_compile_options(lm_flags INTERFACE -fsanitize=${LM_SANITIZE} -fno-omit-frame-pointer)
  target_link_options(lm_flags INTERFACE -fsanitize=${LM_SANITIZE})
  if(LM_SANITIZE MATCHES "undefined")
    target_compile_options(lm_flags INTERFACE -fno-sanitize-recover=undefined)
  endif()
  if(LM_SANITIZE STREQUAL "thread")
    set(LM_TSAN_TREE ON)
  endif()
endif()

add_custom_target(tsan_tests)
add_custom_target(fuzz_targets)
add_custom_target(benchmarks)

# ---- libraries -----------------------------------------------------------------------------
# lm_library(<name> [DEPS <targets>...]): every .cpp of the calling folder (not below it).
function(lm_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC lm_flags ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE lm_flags ${ARG_DEPS})
  endif()
endfunction()

# ---- tests ---------------------------------------------------------------------------------
# lm_add_gtest(<binary> LABEL <layer> LIBS <targets>... [TSAN])
# Every *.cpp of the calling folder goes into one binary. Tests are labelled with the layer,
# plus one label for each tag that ends the suite name: Net, X11, Slow, Tsan
# (e.g. suite "SocketNetTsan" gets "net" and "tsan").
function(lm_add_gtest bin)
  cmake_parse_arguments(ARG "TSAN" "LABEL" "LIBS" ${ARGN})
  if(LM_FUZZ)
    return()
  endif()
  if(LM_TSAN_TREE AND NOT ARG_TSAN)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${bin} ${srcs})
  target_link_libraries(${bin} PRIVATE ${ARG_LIBS} lm_test_main GTest::gtest GTest::gmock)
  gtest_discover_tests(${bin}
    TEST_LIST ${bin}_TESTS
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT 300)
  set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${bin}_labels.cmake)
  file(WRITE ${label_file} "
foreach(t IN LISTS ${bin}_TESTS)
  string(REGEX REPLACE \"^([^/.]*/)?([^./]+)\\\\..*$\" \"\\\\2\" suite \"\${t}\")
  set(labels ${ARG_LABEL})
  while(suite MATCHES \"(Net|X11|Slow|Tsan)$\")
    string(TOLOWER \"\${CMAKE_MATCH_1}\" tag)
    list(APPEND labels \${tag})
    string(REGEX REPLACE \"(Net|X11|Slow|Tsan)$\" \"\" suite \"\${suite}\")
  endwhile()
  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"\${labels}\")
  # A real window leaves the display and audio libraries' threads running at exit, and the
  # leak check's final scan of such a process can crash its own tracer; these tests pause the
  # leak check while they run anyway (the headless tests cover the same code for leaks).
  if(labels MATCHES \"x11\")
    set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT \"ASAN_OPTIONS=detect_leaks=0:abort_on_error=0\")
  endif()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
  if(ARG_TSAN)
    add_dependencies(tsan_tests ${bin})
  endif()
endfunction()

# ---- fuzz targets --------------------------------------------------------------------------
# lm_add_fuzzer(<name> SOURCE <file> LIBS <targets>...): seeds in tests/fuzz/seeds/<name>/.
# In the clang tree: a libFuzzer binary fuzz_<name>. In the test tree: the seed corpus runs
# through the same entry point as an ordinary test, fuzz_seeds_<name>.
function(lm_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  set(seeds ${CMAKE_SOURCE_DIR}/tests/fuzz/seeds/${name})
  if(LM_FUZZ)
    add_executable(fuzz_${name} ${ARG_SOURCE})
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS} lm_flags)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_targets fuzz_${name})
  elseif(NOT LM_TSAN_TREE AND NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    add_executable(fuzz_seeds_${name} ${ARG_SOURCE} ${CMAKE_SOURCE_DIR}/tests/fuzz/SeedRunner.cpp)
    target_link_libraries(fuzz_seeds_${name} PRIVATE ${ARG_LIBS} lm_flags)
    add_test(NAME fuzz_seeds_${name} COMMAND fuzz_seeds_${name} ${seeds})
    set_tests_properties(fuzz_seeds_${name} PROPERTIES LABELS "fuzz")
  endif()
endfunction()

# ---- benchmarks ----------------------------------------------------------------------------
# lm_add_bench(<name> LIBS <targets>...): every .cpp of bench/<name>/.
function(lm_add_bench name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} lm_flags benchmark::benchmark)
  add_dependencies(benchmarks ${name})
endfunction()
