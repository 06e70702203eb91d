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

if(CARDHALL_SANITIZE AND CARDHALL_TSAN)
  message(FATAL_ERROR "CARDHALL_SANITIZE and CARDHALL_TSAN cannot be combined")
endif()

if(CARDHALL_SANITIZE)
  # -O1 keeps the sanitized test run fast enough for the exhaustive tests' sampled forms.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -O1)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(CARDHALL_SANITIZED=1)
endif()

if(CARDHALL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(CARDHALL_SANITIZED=1 CARDHALL_TSAN=1)
endif()

if(CARDHALL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CARDHALL_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(CARDHALL_SANITIZED=1 CARDHALL_FUZZING=1)
endif()

# Exhaustive tests (every 7-card hand and the like) run whole only in an optimised, unsanitized build;
# elsewhere they sample.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT CARDHALL_SANITIZE AND NOT CARDHALL_TSAN AND NOT CARDHALL_FUZZ)
  add_compile_definitions(CARDHALL_EXHAUSTIVE=1)
endif()

# Every build keeps the line tables, so that the call stacks of the error log and of the bug
# reports name files and lines (the optimised build included).
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-g1)
endif()
