# Debian packages, installed by scripts/install-deps.sh.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test DBus)
find_package(PkgConfig REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(CLI11 REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# Debian ships OpenCV's modules without a CMake package file when only the
# per-module -dev packages are installed, so the targets are made here.
find_path(OpenCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
foreach(cv_module core imgproc imgcodecs)
  find_library(OpenCV_${cv_module}_LIBRARY opencv_${cv_module} REQUIRED)
  add_library(opencv::${cv_module} SHARED IMPORTED)
  set_target_properties(opencv::${cv_module} PROPERTIES
    IMPORTED_LOCATION "${OpenCV_${cv_module}_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${OpenCV_INCLUDE_DIR}")
endforeach()
set_property(TARGET opencv::imgproc PROPERTY INTERFACE_LINK_LIBRARIES opencv::core)
set_property(TARGET opencv::imgcodecs PROPERTY INTERFACE_LINK_LIBRARIES opencv::imgproc opencv::core)
