# Options every target of ours links: language level, warnings, Qt's strict defines.
add_library(vanta_options INTERFACE)
target_compile_features(vanta_options INTERFACE cxx_std_20)
target_compile_options(vanta_options INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(VANTA_WERROR)
  target_compile_options(vanta_options INTERFACE -Werror)
endif()
target_compile_definitions(vanta_options INTERFACE
  VANTA_LOCAL_DB_PASSWORD="${VANTA_LOCAL_DB_PASSWORD}"
  # Qt's strict defines: no silent QString/QByteArray/const char* casts, no narrowing in
  # connect(), no Q_FOREACH, no API deprecated before the Qt we build with.
  QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_FOREACH QT_DISABLE_DEPRECATED_BEFORE=0x060400)
# Debian's usual hardening in the optimised builds the packages are made from: checked libc
# calls, stack protector, format checks, relocations read-only and bound at start. The fuzz build
# has its sanitizers instead.
if(NOT VANTA_FUZZ)
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  target_compile_options(vanta_options INTERFACE
    "$<${optimised}:-fstack-protector-strong;-Wformat;-Werror=format-security>")
  target_compile_definitions(vanta_options INTERFACE "$<${optimised}:_FORTIFY_SOURCE=2>")
  target_link_options(vanta_options INTERFACE "$<${optimised}:LINKER:-z,relro;LINKER:-z,now>")
endif()
# Position-independent programs: Debian's compiler makes them by default, and Qt asks for -fPIC
# (not -fPIE) in code that uses it, so no flag is added for them here.
target_include_directories(vanta_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(CURL REQUIRED)
find_package(LibArchive REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Test)
