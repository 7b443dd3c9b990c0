# One interface target carries the warning set; every target of ours links it.
add_library(pellux_warnings INTERFACE)
if(MSVC)
  target_compile_options(pellux_warnings INTERFACE /W4 /permissive-)
  if(PELLUX_WARNINGS_AS_ERRORS)
    target_compile_options(pellux_warnings INTERFACE /WX)
  endif()
else()
  target_compile_options(pellux_warnings INTERFACE
    -Wall
    -Wextra
    -Wpedantic
    -Wshadow            # a local hiding a member or outer name is a bug waiting in byte code
    -Wconversion        # bytes, 32-bit fields and 64-bit sums mix here: narrowing must be explicit
    -Wsign-conversion   # signed pointer values against unsigned sizes
    -Wold-style-cast    # casts should say which kind they are
    -Wnon-virtual-dtor  # feedback and file interfaces are used through base pointers
    -Woverloaded-virtual
    -Wnull-dereference
    -Wdouble-promotion
    -Wimplicit-fallthrough)
  if(PELLUX_WARNINGS_AS_ERRORS)
    target_compile_options(pellux_warnings INTERFACE -Werror)
  endif()
endif()
