# Header examples: every "// Example:" block in a public header is compiled
# and run as a test, so the code a reader copies from a header cannot drift
# from the library it describes.
#
# A block starts at a comment line "// Example:" (anything may follow the
# colon) and takes the comment lines after it whose text is indented by two
# more spaces ("//   code"), with empty comment lines ("//") among them; it ends
# at the first other line. A block must hold code.
#
# The code of each block becomes the body of one GoogleTest test,
# HeaderExample.<Name>, where <Name> is the class or function declared on the
# first line after the comment that holds the block (the header's name and a
# number when there is none). It runs with "mxunit/mxunit.h" included and the
# names of namespace MorvexUNIT in scope, in a scratch folder of its own as
# the working folder (the files an example names by a relative path go
# there), and may define local classes.
# `assert(condition)` in an example is checked in every build type, as a
# non-fatal test failure that names the condition. #line directives point
# compiler messages at the header lines.
#
# Used from a project:
#   include(MxunitHeaderExamples)
#   mxunit_header_examples(<output .cpp> <headers>...)
# adds a build rule that regenerates <output .cpp> whenever a header or this
# file changes; compile it into a test program linked with mxunit, gtest and
# the test support (tests/support/).
# Run as a script (what the rule does):
#   cmake -DOUTPUT=<file.cpp> "-DHEADERS=<header>|<header>..." -P MxunitHeaderExamples.cmake
#
# The README's example is checked the same way: mxunit_readme_example(<output>
# <README.md>) adds a rule that copies the first ```cpp block of the README,
# a whole program, into <output> with a #line directive; a test includes it
# (with `main` renamed) and runs it.
#   cmake -DOUTPUT=<file> -DREADME=<README.md> -P MxunitHeaderExamples.cmake

set(_MXUNIT_HEADER_EXAMPLES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(mxunit_header_examples output)
  set(headers ${ARGN})
  list(JOIN headers "|" joined)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DHEADERS=${joined}" -P ${_MXUNIT_HEADER_EXAMPLES_SCRIPT}
    DEPENDS ${headers} ${_MXUNIT_HEADER_EXAMPLES_SCRIPT}
    COMMENT "Extracting the examples of the public headers"
    VERBATIM)
endfunction()

function(mxunit_readme_example output readme)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DREADME=${readme} -P ${_MXUNIT_HEADER_EXAMPLES_SCRIPT}
    DEPENDS ${readme} ${_MXUNIT_HEADER_EXAMPLES_SCRIPT}
    COMMENT "Extracting the example of the README"
    VERBATIM)
endfunction()

# The rest runs in script mode only.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  return()
endif()

# Writes `text` to OUTPUT only when it changes, so that an edit elsewhere in
# the sources does not rebuild what includes it.
function(_mxunit_write_if_changed text)
  file(WRITE ${OUTPUT}.new "${text}")
  file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUTPUT}.new)
endfunction()

if(README)
  # Found with string(FIND), never split into lists, so that the code's ";"
  # and brackets stay as they are.
  file(READ ${README} text)
  set(fence "```cpp\n")
  string(FIND "${text}" "${fence}" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${README}: no ```cpp block")
  endif()
  string(LENGTH "${fence}" fence_length)
  math(EXPR start "${start} + ${fence_length}")
  string(SUBSTRING "${text}" ${start} -1 rest)
  string(FIND "${rest}" "\n```" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "${README}: the ```cpp block does not end")
  endif()
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${rest}" 0 ${end} code)
  string(SUBSTRING "${text}" 0 ${start} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks line)
  math(EXPR line "${line} + 1")
  _mxunit_write_if_changed("// Generated from the first C++ block of ${README} by MxunitHeaderExamples.cmake.
// Edit the README, not this file.
#line ${line} \"${README}\"
${code}")
  return()
endif()

# CMake lists split at ";" and treat "[", "]" and "\" specially, and C++ has
# all four: each is kept as a marker while the header is handled line by line.
set(_semicolon "@MXUNIT_SEMICOLON@")
set(_open "@MXUNIT_OPEN_BRACKET@")
set(_close "@MXUNIT_CLOSE_BRACKET@")
set(_backslash "@MXUNIT_BACKSLASH@")

function(_mxunit_restore text out)
  string(REPLACE "${_semicolon}" ";" text "${text}")
  string(REPLACE "${_open}" "[" text "${text}")
  string(REPLACE "${_close}" "]" text "${text}")
  string(REPLACE "${_backslash}" "\\" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The class or function that `line` declares, or `fallback`.
function(_mxunit_declared_name line fallback out)
  set(name ${fallback})
  if(line MATCHES "(class|struct) +(MXUNIT_API +)?([A-Za-z_][A-Za-z0-9_]*)")
    set(name ${CMAKE_MATCH_3})
  elseif(line MATCHES "([A-Za-z_][A-Za-z0-9_]*) *\\(")
    set(name ${CMAKE_MATCH_1})
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# Appends the tests of one header's examples to the variable `generated`.
function(_mxunit_examples_of header)
  file(READ ${header} text)
  string(REPLACE "\\" "${_backslash}" text "${text}")
  string(REPLACE ";" "${_semicolon}" text "${text}")
  string(REPLACE "[" "${_open}" text "${text}")
  string(REPLACE "]" "${_close}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  get_filename_component(stem ${header} NAME_WE)
  set(number 0)
  set(state outside)  # outside, code (in a block), naming (after a block, in its comment)
  set(line_number 0)
  set(out "${generated}")
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(state STREQUAL "code")
      # A code line, or an empty comment line (an empty line of code).
      if(line MATCHES "^ *//(   (.*))?$")
        string(APPEND body "${CMAKE_MATCH_2}\n")
        if(CMAKE_MATCH_1)
          set(has_code TRUE)
        endif()
        continue()
      endif()
      if(NOT has_code)
        message(FATAL_ERROR "${header}:${start}: an Example: block without code")
      endif()
      set(state naming)
    endif()
    if(state STREQUAL "naming")
      if(line MATCHES "^ *//")
        continue()
      endif()
      math(EXPR number "${number} + 1")
      _mxunit_declared_name("${line}" ${stem}${number} name)
      _mxunit_restore("${body}" body)
      math(EXPR first "${start} + 1")
      string(APPEND out "TEST(HeaderExample, ${name}) {\n  const ::MorvexUNIT::test::ScratchWorkingFolder mxunit_example_folder_;\n"
                        "#line ${first} \"${header}\"\n${body}}\n\n")
      set(state outside)
    endif()
    if(line MATCHES "^ *// Example:")
      set(state code)
      set(body "")
      set(has_code FALSE)
      set(start ${line_number})
    endif()
  endforeach()
  if(state STREQUAL "code" OR state STREQUAL "naming")
    message(FATAL_ERROR "${header}:${start}: an Example: block at the end of the file")
  endif()
  set(generated "${out}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" headers "${HEADERS}")
set(generated "// Generated from the Example: blocks of the public headers by MxunitHeaderExamples.cmake.
// Edit the headers, not this file.
#include <gtest/gtest.h>

#include \"mxunit/mxunit.h\"
#include \"support/mxunit_test.h\"

#undef assert
#define assert(condition) EXPECT_TRUE(condition) << #condition

using namespace MorvexUNIT;

")
foreach(header IN LISTS headers)
  _mxunit_examples_of(${header})
endforeach()
_mxunit_write_if_changed("${generated}")
