# Unity builds whose generated files name each source relative to the checkout.
#
# CMake's own unity files include every source by its absolute path, so ccache sees different
# text in every clone and never reuses their objects. These include "src/core/x.cpp" through
# the checkout as an include folder; ccache's CCACHE_BASEDIR turns that folder into a relative
# path, and the same tree in another folder hits the cache. Groups of sixteen sources in their
# listed order, so the same names meet in the same file: sixteen rather than CMake's eight, as
# each group parses and instantiates the same headers once, and sixteen took a tenth less in all.

set(QUENDA_UNITY_BATCH 16)

function(quenda_relative_unity_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(kept)
  set(batch)
  set(count 0)
  set(index 0)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    if(NOT path MATCHES "\\.cpp$" OR NOT path MATCHES "^${PROJECT_SOURCE_DIR}/")
      list(APPEND kept ${source})
      continue()
    endif()
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    string(APPEND batch "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL QUENDA_UNITY_BATCH)
      _quenda_write_unity(${target} ${index} "${batch}" kept)
      math(EXPR index "${index} + 1")
      set(batch)
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    _quenda_write_unity(${target} ${index} "${batch}" kept)
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

function(_quenda_write_unity target index text out_list)
  set(file ${PROJECT_BINARY_DIR}/unity/${target}_${index}.cpp)
  # Rewritten only when its text changes, so an unchanged tree rebuilds nothing.
  file(CONFIGURE OUTPUT ${file} CONTENT "// generated: one unity group of ${target}\n${text}" @ONLY)
  set(${out_list} ${${out_list}} ${file} PARENT_SCOPE)
endfunction()

# Every target defined in dir and the folders below it.
function(quenda_relative_unity_all dir)
  quenda_targets_below(${dir} targets)
  foreach(target IN LISTS targets)
    quenda_relative_unity_target(${target})
  endforeach()
endfunction()
