# mxunit_add_version_info(<target> <description>)
#
# Gives a Windows module of this project a VERSIONINFO resource: file and
# product version from the project version, the product name "mxunit", the
# module's file name, <description> as its file description and the
# project's copyright line. Does nothing on other platforms.

set(_MXUNIT_VERSION_RC_IN "${CMAKE_CURRENT_LIST_DIR}/version.rc.in")

function(mxunit_add_version_info target description)
  if(NOT WIN32)
    return()
  endif()
  set(MXUNIT_VI_DESCRIPTION "${description}")
  # The numeric form has four parts; the project version gives the first three.
  set(MXUNIT_VI_NUMBERS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc.in")
  configure_file("${_MXUNIT_VERSION_RC_IN}" "${rc}" @ONLY)
  # The file name is known only when the target is generated.
  file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc" INPUT "${rc}" TARGET ${target})
  target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
endfunction()
