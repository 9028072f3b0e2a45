# The version quenda carries: the latest entry of packaging/changelog is the one place that names
# it (and the maintainer), for the package and for `quenda --version` alike. A new entry there is
# seen at the next build, which configures again.
set(QUENDA_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${QUENDA_CHANGELOG} QUENDA_CHANGELOG_TITLE LIMIT_COUNT 1)
if(NOT QUENDA_CHANGELOG_TITLE MATCHES "^quenda \\(([^)]+)\\)")
  message(FATAL_ERROR "packaging/changelog does not begin with a quenda (VERSION) entry")
endif()
set(QUENDA_VERSION "${CMAKE_MATCH_1}")
file(STRINGS ${QUENDA_CHANGELOG} QUENDA_CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
if(NOT QUENDA_CHANGELOG_TRAILER MATCHES "^ -- ([^<]+ <[^>]+>)  ")
  message(FATAL_ERROR "packaging/changelog has no maintainer line ( -- NAME <ADDRESS>  DATE)")
endif()
set(QUENDA_MAINTAINER "${CMAKE_MATCH_1}")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUENDA_CHANGELOG})
