# CPack's External generator script (see MxunitPackage.cmake): builds the
# Debian packages from the staged components with
# packaging/debian/build-packages.sh and hands them to CPack, which copies
# them into the package folder.
execute_process(
  COMMAND "${CPACK_MXUNIT_SOURCE_DIR}/packaging/debian/build-packages.sh" "${CPACK_TEMPORARY_DIRECTORY}"
          "${CPACK_TOPLEVEL_DIRECTORY}/debian" "${CPACK_PACKAGE_VERSION}"
  OUTPUT_VARIABLE packages OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The Debian packages could not be built (packaging/debian/build-packages.sh: ${status})")
endif()
string(REPLACE "\n" ";" CPACK_EXTERNAL_BUILT_PACKAGES "${packages}")
