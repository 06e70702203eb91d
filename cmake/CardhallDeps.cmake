# Debian's -dev packages, found through pkg-config; the server links them, never copies of them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# ICU: the confusable skeletons of player names (accounts/).
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
# elfutils' libdw: symbol names, files and lines of the call stacks (crashreport/).
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
# Xlib: the display mode and the screenshot of a report, where an X display exists (platform/).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)

add_library(cardhall_deps INTERFACE)
target_link_libraries(cardhall_deps INTERFACE
  PkgConfig::SQLITE3 PkgConfig::OPENSSL PkgConfig::PCRE2 PkgConfig::ZLIB PkgConfig::CURL
  Threads::Threads)

# Libraries that only one layer uses: cardhall_deps_NAME is linked by the layer NAME alone (and so
# reaches the layers above it, never those below).
add_library(cardhall_deps_crashreport INTERFACE)
# libresolv: the mail exchanger lookup of direct delivery (glibc's DNS message parser).
target_link_libraries(cardhall_deps_crashreport INTERFACE PkgConfig::LIBDW ${CMAKE_DL_LIBS} resolv)
add_library(cardhall_deps_platform INTERFACE)
target_link_libraries(cardhall_deps_platform INTERFACE PkgConfig::X11)
add_library(cardhall_deps_accounts INTERFACE)
target_link_libraries(cardhall_deps_accounts INTERFACE PkgConfig::ICU)
