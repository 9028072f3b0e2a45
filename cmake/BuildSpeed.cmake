# What makes the sanitizer builds quicker to compile and link. Nothing is shipped from them, and
# `make test` builds them after the plain build: on a machine without a compiler cache they are
# most of its time. Included before any target, so that every target and every check has them.

if(QUENDA_SANITIZE OR QUENDA_SANITIZE_THREAD)
  # Line tables and function names, enough for the sanitizers' reports to name function, file
  # and line; no descriptions of local variables and types, which only a debugger reads.
  add_compile_options(-g1)

  # lld links the large sanitized test programs several times faster than the default linker.
  # Set as a linker flag rather than a target option, so the link checks see the same linker.
  find_program(QUENDA_LLD NAMES ld.lld)
  if(QUENDA_LLD)
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -fuse-ld=lld")
  endif()
endif()
