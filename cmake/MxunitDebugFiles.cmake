# mxunit_install_debug_files(<destination> FILES <name>... COMPONENT <component>)
#
# For a mingw-w64 build: once the modules <name>... (file names, generator
# expressions allowed) are installed into <destination>, the debug
# information of each is moved into <name>.debug beside it and the module is
# stripped, keeping a .gnu_debuglink to its debug file, by which gdb finds
# it. The modules that ship stay small; their debug files may ship beside
# them or apart. Does nothing in other builds: the Debian packages move the
# debug information into their -dbgsym packages, and the .tar.gz keeps it in
# the binaries.

function(mxunit_install_debug_files destination)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT" "FILES")
  if(NOT MINGW)
    return()
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "The mingw-w64 toolchain has no objcopy: the installed modules cannot be stripped")
  endif()
  # A module installed again is copied again (its time stamp changed when it
  # was stripped), so the debug file is always made from an unstripped one.
  foreach(name IN LISTS arg_FILES)
    install(CODE "
      set(module \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\")
      message(STATUS \"Debug information: \${module}.debug\")
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"\${module}\" \"\${module}.debug\"
                      COMMAND_ERROR_IS_FATAL ANY)
      file(CHMOD \"\${module}.debug\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-unneeded \"\${module}\" COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" \"--add-gnu-debuglink=\${module}.debug\" \"\${module}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    " COMPONENT ${arg_COMPONENT})
  endforeach()
endfunction()
