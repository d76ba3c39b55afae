# Release packages made by CPack from the installed files. For Windows a ZIP
# (bin/ with mxunit.dll, its runtime DLLs and mxcfg.exe, all stripped; lib/
# with the import library, the CMake package and the pkg-config file;
# include/; the README and the license at the top) and beside it a -debug.zip
# of their debug information (MxunitDebugZip.cmake). Elsewhere a .tar.gz of
# everything and, on Debian-family systems, the Debian packages libmxunit0,
# libmxunit-dev, mxcfg and their -dbgsym packages, which
# packaging/debian/build-packages.sh builds from the install components
# through CPack's External generator. `cpack` in a build folder makes them.

set(CPACK_PACKAGE_NAME mxunit)
set(CPACK_PACKAGE_VENDOR "the mxunit authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES OFF)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/MxunitDebugZip.cmake)
elseif(NOT EXISTS /etc/debian_version)
  set(CPACK_GENERATOR TGZ)
else()
  set(CPACK_GENERATOR TGZ External)
  # The External generator installs each component into a folder of its own
  # under the prefix /usr (set per generator, in MxunitCPackGenerators.cmake)
  # and hands them to the script that builds the Debian packages (with the
  # tools of dpkg-dev).
  set(CPACK_EXTERNAL_REQUESTED_VERSIONS 1.0)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/MxunitDebianPackages.cmake)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/MxunitCPackGenerators.cmake)
  set(CPACK_MXUNIT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
endif()
include(CPack)
