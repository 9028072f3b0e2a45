# The outside libraries, and how each is linked.
#
# Start-up time: every shared C++ library costs the dynamic loader thousands of symbol bindings
# (libstdc++ binding to itself, the parsers binding to libstdc++) at each start, even for
# `quenda --help`. So the C++ parsers are linked in: yaml-cpp and inih from the static archives
# their Debian -dev packages ship, toml++ as a header-only library, and fmt's compiled part from
# one unit of quenda_base (src/base/fmt_library.cpp), since Debian ships it as a shared library
# only. With them in, the program can carry its own C++ runtime (QUENDA_STATIC_RUNTIME); the
# shared libraries left are C ones (glibc, libcurl, OpenSSL and theirs).

find_package(PkgConfig REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(fmt REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih)

# Sanitizers bring their own runtime that must own the C++ one: never combine them.
if(QUENDA_SANITIZE OR QUENDA_SANITIZE_THREAD)
  set(QUENDA_STATIC_RUNTIME OFF)
endif()

# fmt's headers without FMT_HEADER_ONLY, which would compile fmt's whole implementation into every
# unit that formats, and without libfmt.so: quenda_base holds the compiled part.
get_target_property(QUENDA_FMT_INCLUDES fmt::fmt INTERFACE_INCLUDE_DIRECTORIES)
add_library(quenda_fmt INTERFACE)
target_include_directories(quenda_fmt SYSTEM INTERFACE ${QUENDA_FMT_INCLUDES})

# toml++'s own target selects its shared library; the same headers compile it in instead.
get_target_property(QUENDA_TOML_INCLUDES tomlplusplus::tomlplusplus INTERFACE_INCLUDE_DIRECTORIES)
add_library(quenda_toml INTERFACE)
target_include_directories(quenda_toml SYSTEM INTERFACE ${QUENDA_TOML_INCLUDES})
target_compile_definitions(quenda_toml INTERFACE TOML_HEADER_ONLY=1)

# The archive when the -dev package has one, else the shared library.
function(quenda_static_or_shared target archive fallback)
  get_target_property(includes ${fallback} INTERFACE_INCLUDE_DIRECTORIES)
  find_library(QUENDA_${target}_ARCHIVE NAMES ${archive})
  add_library(${target} INTERFACE)
  if(QUENDA_${target}_ARCHIVE)
    target_include_directories(${target} SYSTEM INTERFACE ${includes})
    target_link_libraries(${target} INTERFACE ${QUENDA_${target}_ARCHIVE})
  else()
    message(STATUS "${archive} not found: ${fallback} stays a shared library")
    target_link_libraries(${target} INTERFACE ${fallback})
  endif()
endfunction()
quenda_static_or_shared(quenda_yaml libyaml-cpp.a yaml-cpp)
quenda_static_or_shared(quenda_inih libinih.a PkgConfig::INIH)

# For the programs people run (quenda and the start-up yardstick of the benchmarks): the C++
# runtime linked in, dependencies recorded only when used, relative relocations packed.
add_library(quenda_program_link INTERFACE)
target_link_options(quenda_program_link INTERFACE -Wl,--as-needed)
if(QUENDA_STATIC_RUNTIME)
  target_link_options(quenda_program_link INTERFACE -static-libstdc++ -static-libgcc)
endif()
include(CheckLinkerFlag)
# lld 14 (the sanitizer builds' linker) only warns of a -z value it does not know: warnings fail the check.
check_linker_flag(CXX -Wl,-z,pack-relative-relocs,--fatal-warnings QUENDA_HAVE_PACKED_RELOCS)
if(QUENDA_HAVE_PACKED_RELOCS)
  target_link_options(quenda_program_link INTERFACE -Wl,-z,pack-relative-relocs)
endif()

# libcurl is opened on first use (src/http/curl_library.cpp), by the name the headers belong to.
# Only its headers and OpenSSL's are used at build time.
add_library(quenda_curl_headers INTERFACE)
get_target_property(QUENDA_CURL_INCLUDES CURL::libcurl INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(quenda_curl_headers SYSTEM INTERFACE ${QUENDA_CURL_INCLUDES} ${OPENSSL_INCLUDE_DIR})
target_link_libraries(quenda_curl_headers INTERFACE ${CMAKE_DL_LIBS})
set(QUENDA_CURL_SONAME "libcurl.so.4")
get_target_property(QUENDA_CURL_LIBRARY CURL::libcurl LOCATION)
if(QUENDA_CURL_LIBRARY AND CMAKE_OBJDUMP)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${QUENDA_CURL_LIBRARY} OUTPUT_VARIABLE QUENDA_CURL_DYNAMIC ERROR_QUIET)
  if(QUENDA_CURL_DYNAMIC MATCHES "SONAME +([^\n ]+)")
    set(QUENDA_CURL_SONAME ${CMAKE_MATCH_1})
  endif()
endif()
message(STATUS "libcurl is opened at run time as ${QUENDA_CURL_SONAME}")
