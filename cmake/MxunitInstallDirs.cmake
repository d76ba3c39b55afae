# The installation folders: GNUInstallDirs, with one change. On a Debian-family
# system, libraries go into the folder of their architecture (multiarch,
# lib/x86_64-linux-gnu) whatever the prefix, as the Debian packages need them
# and cross builds find them; GNUInstallDirs does so only for the prefix /usr.
# A CMAKE_INSTALL_LIBDIR given by the user still decides; one that
# GNUInstallDirs chose for an earlier configuration (its help text tells) is
# replaced.

if(NOT WIN32 AND CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version)
  get_property(mxunit_libdir_help CACHE CMAKE_INSTALL_LIBDIR PROPERTY HELPSTRING)
  if(NOT DEFINED CMAKE_INSTALL_LIBDIR OR mxunit_libdir_help STREQUAL "Object code libraries (lib)")
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}"
        CACHE PATH "Object code libraries (lib/<multiarch> on Debian-family systems)" FORCE)
  endif()
endif()
include(GNUInstallDirs)
