# Every third-party library, found once as an imported target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
# Where libvips keeps its loadable modules: we load the ones we read with ourselves.
pkg_get_variable(VIPS_LIBDIR vips libdir)
string(REGEX MATCH "^[0-9]+\\.[0-9]+" VIPS_MAJOR_MINOR "${VIPS_VERSION}")
set(VIPS_MODULE_DIR "${VIPS_LIBDIR}/vips-modules-${VIPS_MAJOR_MINOR}")
pkg_check_modules(GMODULE REQUIRED IMPORTED_TARGET gmodule-2.0)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
# GIO's rule for the mounts a file panel shows, which a test holds ours beside.
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
# libheif's HEVC encoder, whose tables we give back between uploads.
pkg_check_modules(X265 REQUIRED IMPORTED_TARGET x265)
pkg_check_modules(DE265 REQUIRED IMPORTED_TARGET libde265)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
# qpdf 11 warns in its headers unless told we use std::shared_ptr only.
set_property(TARGET PkgConfig::QPDF APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS POINTERHOLDER_TRANSITION=4)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(GTest REQUIRED)
if(VANDREL_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(VANDREL_APP)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
endif()
# Other programs' windows: the accessibility bus protocol's constants, D-Bus, Xlib and XTest.
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0)
pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xtst xfixes)
# Whether an X server can be reached at all, asked before the toolkit opens it.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
