# Run by cpack before it packs the Windows ZIP (CPACK_PRE_BUILD_SCRIPTS):
# takes the debug files (bin/*.debug, see MxunitDebugFiles.cmake) out of the
# staged package and packs them into a ZIP of their own,
# <package>-debug.zip, under the same top folder, so that unpacking both in
# one place puts each debug file beside its module, where gdb looks for it.
# The package itself ships the stripped modules alone.
set(top "${CPACK_TEMPORARY_DIRECTORY}")
get_filename_component(folder "${top}" NAME)
file(GLOB debug_files RELATIVE "${top}/.." "${top}/bin/*.debug")
if(NOT debug_files)
  message(FATAL_ERROR "The staged package holds no debug files (${top}/bin/*.debug)")
endif()
set(debug_zip "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}-debug.zip")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${debug_zip}" --format=zip -- ${debug_files}
                WORKING_DIRECTORY "${top}/.." COMMAND_ERROR_IS_FATAL ANY)
list(TRANSFORM debug_files PREPEND "${top}/../")
file(REMOVE ${debug_files})
message(STATUS "Debug files packed apart: ${debug_zip}")
