# Instrumented builds. Both options apply to every target of the build (our
# libraries, programs and tests alike), so they are set as directory-wide
# options before any target is defined; GoogleTest and Qt stay uninstrumented,
# which AddressSanitizer and UndefinedBehaviorSanitizer tolerate.
#
# PELLUX_SANITIZE: AddressSanitizer + UndefinedBehaviorSanitizer. Any finding
#   aborts the process (-fno-sanitize-recover=all), so a test that triggers one
#   fails instead of printing a report nobody reads.
# PELLUX_BUILD_FUZZERS: the same sanitizers plus libFuzzer's coverage
#   instrumentation; the fuzz targets in fuzz/ link libFuzzer's main. Clang only.
if(NOT (PELLUX_SANITIZE OR PELLUX_BUILD_FUZZERS))
  return()
endif()

if(MSVC OR WIN32)
  message(FATAL_ERROR "PELLUX_SANITIZE and PELLUX_BUILD_FUZZERS need GCC or Clang on a Unix host")
endif()

set(PELLUX_SANITIZER_FLAGS
  -fsanitize=address,undefined
  -fno-sanitize-recover=all
  -fno-omit-frame-pointer)  # whole stacks in the reports
add_compile_options(${PELLUX_SANITIZER_FLAGS})
add_link_options(${PELLUX_SANITIZER_FLAGS})

if(PELLUX_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PELLUX_BUILD_FUZZERS needs Clang (libFuzzer): configure with CXX=clang++")
  endif()
  # Coverage feedback for all code; only the fuzz targets get libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
