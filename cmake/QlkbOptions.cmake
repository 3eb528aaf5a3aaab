# One interface target that carries the language standard, warnings, sanitizers and Qt defines.
# Every target of the project links qlkb::options.
add_library(qlkb_options INTERFACE)
add_library(qlkb::options ALIAS qlkb_options)

target_compile_features(qlkb_options INTERFACE cxx_std_20)
target_compile_options(qlkb_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(QLKB_WERROR)
  target_compile_options(qlkb_options INTERFACE -Werror)
endif()
target_compile_definitions(qlkb_options INTERFACE
  QT_NO_FOREACH
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DISABLE_DEPRECATED_BEFORE=0x060000)

if(QLKB_SANITIZE)
  target_compile_options(qlkb_options INTERFACE -fsanitize=${QLKB_SANITIZE} -fno-omit-frame-pointer
                                                -fno-sanitize-recover=all)
  target_link_options(qlkb_options INTERFACE -fsanitize=${QLKB_SANITIZE})
endif()
