# Warnings and sanitizer flags shared by every target of the project.
add_compile_options(-Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-psabi)
  # g++ 12's optimiser reports "literal" + std::string as an overlapping memcpy (a known false
  # positive of its string inlining); it fires only in optimised builds and only on library code.
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-restrict)
  endif()
endif()

# libdw finds a compilation unit by its address ranges, which clang writes only when asked.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-gdwarf-aranges)
endif()

# lld links the large test programs several times faster than the default linker.
find_program(CARDHALL_LLD ld.lld)
if(CARDHALL_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(CARDHALL_SANITIZE AND CARDHALL_TSAN)
  message(FATAL_ERROR "CARDHALL_SANITIZE and CARDHALL_TSAN cannot be combined")
endif()

# What the test programs' own files are compiled with. Their bodies drive the server's code rather
# than being hot themselves, so the sanitizer build compiles them unoptimised: several times faster
# to build, and no slower to run where it matters (the server's code keeps -O1).
set(CARDHALL_TEST_OPTIONS "")

if(CARDHALL_SANITIZE)
  # -O1 keeps the sanitized test run fast enough for the exhaustive tests' sampled forms.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -O1)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(CARDHALL_SANITIZED=1)
  set(CARDHALL_TEST_OPTIONS -O0)
endif()

if(CARDHALL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(CARDHALL_SANITIZED=1 CARDHALL_TSAN=1)
endif()

# The libFuzzer targets live in the sanitizer build: they link its libraries and add
# coverage-instrumented copies of the sources they fuzz (fuzz/CMakeLists.txt).
if(CARDHALL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CARDHALL_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  if(NOT CARDHALL_SANITIZE)
    message(FATAL_ERROR "CARDHALL_FUZZ is built within the sanitizer build (-DCARDHALL_SANITIZE=ON)")
  endif()
endif()

# Release keeps its optimisation and carries debug information, as RelWithDebInfo does: the call
# stacks of the error log and the bug reports name files and lines in every build type.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  add_compile_options(-g)
endif()

# Exhaustive tests (every 7-card hand and the like) run whole only in an optimised, unsanitized build;
# elsewhere they sample.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT CARDHALL_SANITIZE AND NOT CARDHALL_TSAN)
  add_compile_definitions(CARDHALL_EXHAUSTIVE=1)
endif()

# Every build keeps the line tables, so that the call stacks of the error log and of the bug
# reports name files and lines (the optimised build included).
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-g1)
endif()

# Precompiled standard headers: most of a translation unit's parse is the standard library. Each
# library and test program gets them (CARDHALL_PCH); every file still includes what it uses.
set(CARDHALL_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <cstring>
  <deque> <functional> <map> <memory> <mutex> <optional> <set> <span> <stdexcept> <string>
  <string_view> <thread> <unordered_map> <utility> <vector>)
function(cardhall_precompile target)
  if(CARDHALL_PCH)
    target_precompile_headers(${target} PRIVATE ${CARDHALL_PCH_HEADERS} ${ARGN})
  endif()
endfunction()

# Unity builds of the libraries and the test programs: each compiles its files eight at a time as
# one, so the headers and the inline code they share are compiled once per eight files. Names at file
# scope (anonymous namespaces, statics) must therefore differ between the files of one folder; a
# clash is a compile error, and usually a helper written twice.
function(cardhall_unity target)
  if(CARDHALL_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # g++ takes a source included by the unity file for a header, and warns of every class that
    # derives from a type of that source's anonymous namespace (a test's fixture, say): each such
    # class lives in that one unity file only, so there is nothing to warn of.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()
