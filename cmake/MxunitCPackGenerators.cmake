# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE): the Debian
# packages (the External generator) install under /usr; the .tar.gz keeps its
# files at the top of its folder.
if(CPACK_GENERATOR STREQUAL "External")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
