# Configures and builds the probe of tests/msvc with clang-cl in MSVC mode
# (cmake/toolchains/clang-cl-i686.cmake) and checks what the project's flags
# do there: /W4 /WX reach the compiler and no GCC flag does, a clean source
# builds under /WX, a warning fails the build under MXUNIT_WERROR and not
# without it, and the DLL exports its plain functions undecorated.
#   cmake -DSOURCE=<project> -DBINARY=<folder> -DREADOBJ=<llvm-readobj> -P check.cmake
set(toolchain ${SOURCE}/cmake/toolchains/clang-cl-i686.cmake)
set(probe ${SOURCE}/tests/msvc)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(code ${code} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Configures and builds the probe in BINARY/<name>; `code` and `out` tell.
function(probe name)
  file(REMOVE_RECURSE ${BINARY}/${name})
  run(configure ${CMAKE_COMMAND} -S ${probe} -B ${BINARY}/${name} -G Ninja -DCMAKE_TOOLCHAIN_FILE=${toolchain} ${ARGN})
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the probe does not configure with clang-cl:\n${out}")
  endif()
  run(build ${CMAKE_COMMAND} --build ${BINARY}/${name} -v)
  set(code ${code} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

probe(clean)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the clean probe fails under the MSVC-style flags:\n${out}")
endif()
foreach(flag /W4 /WX /utf-8)
  if(NOT out MATCHES " ${flag} ")
    message(FATAL_ERROR "${flag} does not reach clang-cl:\n${out}")
  endif()
endforeach()
if(out MATCHES " -W(all|extra|shadow|pedantic|error) ")
  message(FATAL_ERROR "a GCC warning flag reaches clang-cl:\n${out}")
endif()
run(exports ${READOBJ} --coff-exports ${BINARY}/clean/probe.dll)
foreach(name ProbeAdd ProbeCount)
  if(NOT out MATCHES "Name: ${name}\n")
    message(FATAL_ERROR "probe.dll does not export ${name} undecorated:\n${out}")
  endif()
endforeach()
if(NOT out MATCHES "Name: \\?\\?0ProbeCounter@@QAE@H@Z")
  message(FATAL_ERROR "probe.dll does not export its class in the Microsoft ABI:\n${out}")
endif()

probe(warning-error -DPROBE_WARNING=ON -DMXUNIT_WERROR=ON)
if(code EQUAL 0 OR NOT out MATCHES "unused-parameter")
  message(FATAL_ERROR "a warning does not fail the build under MXUNIT_WERROR:\n${out}")
endif()
probe(warning -DPROBE_WARNING=ON -DMXUNIT_WERROR=OFF)
if(NOT code EQUAL 0 OR NOT out MATCHES "unused-parameter")
  message(FATAL_ERROR "a warning without MXUNIT_WERROR should build and be reported:\n${out}")
endif()
message(STATUS "clang-cl: /W4 /WX chosen, warnings are errors under MXUNIT_WERROR, plain functions exported undecorated")
