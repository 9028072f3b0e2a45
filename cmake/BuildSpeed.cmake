# What makes the test builds quicker to compile and link. On a machine without a compiler cache
# the first `make test` is mostly compiling: the plain build's tests, then the tree twice more under
# the sanitizers. Nothing here touches how quenda itself is built. Included before any target, so
# that every target and every check sees it.

if(QUENDA_SANITIZE OR QUENDA_SANITIZE_THREAD)
  # Line tables and function names, enough for the sanitizers' reports to name function, file
  # and line; no descriptions of local variables and types, which only a debugger reads.
  add_compile_options(-g1)

  # lld links the sanitized test programs in half the time the default linker takes.
  # Set as a linker flag rather than a target option, so the link checks see the same linker.
  find_program(QUENDA_LLD NAMES ld.lld)
  if(QUENDA_LLD)
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -fuse-ld=lld")
  endif()
endif()

# The test programs' own code (test files and their helpers; quenda_test_support passes it on)
# is compiled for debugging rather than speed in the optimized builds: -O2 was a third of each
# test file's compile time, and the tests spend theirs in the code under test, which stays at -O2
# as shipped. -Og rather than -O0, so that headers which check for optimization compile the same.
add_library(quenda_test_code INTERFACE)
target_compile_options(quenda_test_code INTERFACE $<$<NOT:$<CONFIG:Debug>>:-Og>)
