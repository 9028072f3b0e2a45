# Debian's hardening flags for everything built here, the shipped quenda first: a stack
# protector, position-independent executables, full RELRO with immediate binding (the loader
# binds every symbol at start-up, then the relocated tables become read-only) and fortified C
# library calls. `lintian` checks the packaged binary for them (the PackageLintian test).
add_library(quenda_hardening INTERFACE)
target_compile_options(quenda_hardening INTERFACE -fstack-protector-strong)
target_link_options(quenda_hardening INTERFACE -Wl,-z,relro,-z,now)
target_link_libraries(quenda_warnings INTERFACE quenda_hardening)

# Fortified calls need optimisation (glibc warns without it), and the sanitizers check memory
# through their own versions of the same calls: only optimised builds without sanitizers get
# them, and so are fully hardened.
set(QUENDA_FULLY_HARDENED OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT QUENDA_SANITIZE
   AND NOT QUENDA_SANITIZE_THREAD)
  target_compile_definitions(quenda_hardening INTERFACE _FORTIFY_SOURCE=2)
  set(QUENDA_FULLY_HARDENED ON)
endif()

# Position-independent executables: Debian's g++ makes them by default, and saying so keeps
# them with other compilers. -fPIE suits the static libraries too, which only programs link.
target_compile_options(quenda_hardening INTERFACE -fPIE)
target_link_options(quenda_hardening INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>)
