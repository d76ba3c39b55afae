# The mingw-w64 runtime DLLs that every module of this project links (see
# -shared-libgcc in the top-level CMakeLists.txt): the shared unwinder
# (libgcc), the C++ runtime and, under the posix thread model, winpthreads.
# They are located through the compiler, copied beside the programs of the
# build and installed beside mxunit.dll, stripped like it with their debug
# information beside them (MxunitDebugFiles.cmake). The list of their file
# names is written to mxunit-runtime-dlls.txt in the build folder, for the
# import check of scripts/test.sh.

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(MXUNIT_LIBGCC_DLL libgcc_s_dw2-1.dll)  # DWARF-2 unwinding on 32-bit
else()
  set(MXUNIT_LIBGCC_DLL libgcc_s_seh-1.dll)
endif()
set(MXUNIT_RUNTIME_DLL_NAMES ${MXUNIT_LIBGCC_DLL} libstdc++-6.dll libwinpthread-1.dll)

set(MXUNIT_RUNTIME_DLLS "")
foreach(name IN LISTS MXUNIT_RUNTIME_DLL_NAMES)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # The compiler echoes the bare name back for a file it does not have.
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${name}")
  endif()
  file(REAL_PATH "${path}" path)
  list(APPEND MXUNIT_RUNTIME_DLLS "${path}")
endforeach()

if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  file(COPY ${MXUNIT_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endif()
install(FILES ${MXUNIT_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
mxunit_install_debug_files(${CMAKE_INSTALL_BINDIR} FILES ${MXUNIT_RUNTIME_DLL_NAMES} COMPONENT runtime)
list(JOIN MXUNIT_RUNTIME_DLL_NAMES "\n" names)
file(WRITE ${PROJECT_BINARY_DIR}/mxunit-runtime-dlls.txt "${names}\n")
