# The foreground window of the QQ pop-up is read from the X server through xcb.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(vanta_ui PRIVATE PkgConfig::XCB)
