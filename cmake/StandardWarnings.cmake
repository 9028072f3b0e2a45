# Every target links this, so warnings and sanitizer flags are set in one place.
add_library(quenda_warnings INTERFACE)
target_compile_options(quenda_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(QUENDA_SANITIZE)
  target_compile_options(quenda_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(quenda_warnings INTERFACE -fsanitize=address,undefined)
endif()
