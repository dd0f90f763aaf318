# Settings shared by the whole tree and by a platform library configured on its own
# (cmake -S lib/<name> -B <dir> -DKESTRUNE_TESTS=ON).
include_guard(GLOBAL)

option(KESTRUNE_TESTS "Build the C++ tests and the test-only extension" OFF)
# The full run builds the core's tests once, in the sanitized tree: they are the
# largest part of the build.
option(KESTRUNE_CORE_TESTS "With KESTRUNE_TESTS, build the tests of the core" ON)
option(KESTRUNE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KESTRUNE_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
# Rebuilds in other checkouts of the tree reuse objects when ccache is installed.
find_program(KESTRUNE_CCACHE ccache)
if(KESTRUNE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KESTRUNE_CCACHE})
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(KESTRUNE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KESTRUNE_FUZZ)
  # Instrument the libraries too, so the fuzzers see the code they exercise.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KESTRUNE_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
endif()

# kestrune_add_gtest(<name> SOURCES <files...> LIBS <targets...> [WORKING_DIRECTORY <dir>])
# A GoogleTest executable registered with ctest; a no-op unless KESTRUNE_TESTS is on.
function(kestrune_add_gtest name)
  if(NOT KESTRUNE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  if(ARG_WORKING_DIRECTORY)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
endfunction()

# kestrune_gcc12_quiet_restrict(<sources...>)
# GCC 12 raises -Wrestrict inside std::string in optimised builds when a short
# literal is put before or into a string ("'" + std::string(s), s = "0"): a false
# positive of that compiler (GCC bugs 105329 and 105651). Silenced in the sources
# where it arises, and under GCC 12 only.
function(kestrune_gcc12_quiet_restrict)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-restrict)
  endif()
endfunction()

# kestrune_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer target defining LLVMFuzzerTestOneInput; built only with KESTRUNE_FUZZ under clang.
function(kestrune_add_fuzzer name)
  if(NOT KESTRUNE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()
