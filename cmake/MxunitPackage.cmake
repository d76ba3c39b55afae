# Release packages made by CPack from the installed files: a ZIP for Windows
# (bin/ with mxunit.dll, its runtime DLLs and mxcfg.exe; lib/ with the import
# library, the CMake package and the pkg-config file; include/; the README and
# the license at the top), a .tar.gz and a .deb elsewhere. `cpack` in a
# build folder makes them.

set(CPACK_PACKAGE_NAME mxunit)
set(CPACK_PACKAGE_VENDOR "the mxunit authors")
set(CPACK_PACKAGE_CONTACT "the mxunit authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Configuration documents, a tree model, a small component object model,
converters, buffers and synchronisation, as one shared library, with its
headers, its CMake and pkg-config files and the mxcfg tool. MIT license.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES OFF)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
