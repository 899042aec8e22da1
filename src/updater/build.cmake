# The fallback reader of upgrade archives parses the JSON listing of lsar.
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
target_link_libraries(vanta_core PUBLIC PkgConfig::JSONCPP)
