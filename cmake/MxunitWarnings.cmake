# The warning flags of the project, chosen per compiler as fmt does:
# MSVC-style compilers (cl, and clang-cl, which CMake reports as MSVC too)
# take /W4 and, under MXUNIT_WERROR, /WX; GCC and Clang take -Wall -Wextra
# and -Werror, and for the library and the tools -Wshadow -Wpedantic. A GCC
# flag must never reach clang-cl: it reads -Wall as every warning there is
# (-Weverything). Sets:
#   MXUNIT_WARNING_FLAGS         every target of the project
#   MXUNIT_STRICT_WARNING_FLAGS  the library and the tools besides
#   MXUNIT_WERROR_FLAG           warnings as errors
#   MXUNIT_SOURCE_FLAGS          how the compiler reads the sources (UTF-8)
if(MSVC)
  set(MXUNIT_WARNING_FLAGS /W4)
  set(MXUNIT_STRICT_WARNING_FLAGS "")  # /W4 holds the shadowing warnings (C4456-C4459)
  set(MXUNIT_WERROR_FLAG /WX)
  set(MXUNIT_SOURCE_FLAGS /utf-8 /Zc:__cplusplus)
else()
  set(MXUNIT_WARNING_FLAGS -Wall -Wextra)
  set(MXUNIT_STRICT_WARNING_FLAGS -Wshadow -Wpedantic)
  set(MXUNIT_WERROR_FLAG -Werror)
  set(MXUNIT_SOURCE_FLAGS "")
endif()
