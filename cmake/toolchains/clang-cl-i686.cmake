# 32-bit Windows in the Microsoft ABI with LLVM's MSVC-style tools: clang-cl
# (clang 14) for i686-pc-windows-msvc, lld-link, llvm-lib, llvm-rc, llvm-mt.
# A full build also needs the Microsoft C++ library and Windows SDK headers
# and libraries (or Wine's CRT and SDK headers with Microsoft's STL): name
# their folders in MXUNIT_MSVC_INCLUDE and MXUNIT_MSVC_LIB. Without them only
# what includes no system header compiles (tests/msvc checks the flags so).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
find_program(CMAKE_CXX_COMPILER NAMES clang-cl-14 clang-cl REQUIRED)
set(CMAKE_CXX_COMPILER_TARGET i686-pc-windows-msvc)
find_program(CMAKE_LINKER NAMES lld-link-14 lld-link PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(CMAKE_AR NAMES llvm-lib-14 llvm-lib PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc-14 llvm-rc PATHS /usr/lib/llvm-14/bin)
find_program(CMAKE_MT NAMES llvm-mt-14 llvm-mt PATHS /usr/lib/llvm-14/bin)
set(MXUNIT_MSVC_INCLUDE "" CACHE STRING "Folders of the MSVC C++ library and Windows SDK headers")
set(MXUNIT_MSVC_LIB "" CACHE STRING "Folders of the MSVC runtime and Windows SDK libraries")
foreach(folder IN LISTS MXUNIT_MSVC_INCLUDE)
  string(APPEND CMAKE_CXX_FLAGS_INIT " /imsvc${folder}")
endforeach()
foreach(folder IN LISTS MXUNIT_MSVC_LIB)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " /libpath:${folder}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " /libpath:${folder}")
endforeach()
if(NOT MXUNIT_MSVC_LIB)
  # Nothing to link a program against: CMake's checks build static libraries.
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
endif()
