# The manual page of a command-line tool, made at build time from the built
# tool's own help, so that the page and the help cannot drift apart.
#
# Included, this file defines
#
#   mxunit_add_manual_page(<target> <summary> COMPONENT <component>)
#
# which generates <target>.1 (and <target>.1.gz, installed into
# share/man/man1) from what the tool prints for --help, for COMMAND --help
# of each command its help lists under "commands:", and for --version. The
# page's path is kept in the target's property MXUNIT_MANUAL_PAGE. A build
# that cannot run the tool (a cross build) makes no page.
#
# Run with `cmake -P`, it writes the page:
#
#   cmake -DTOOL=<program> -DNAME=<name> -DSUMMARY=<text> -DOUTPUT=<page> -P MxunitManPage.cmake
#
# The help is read as plain text: "usage:" and "or:" lines give the
# synopsis; a blank line ends a paragraph; a line indented by two spaces is
# a list item, its term separated from its text by two or more spaces (or
# standing alone above its text), and deeper indented lines continue it.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(_MXUNIT_MAN_PAGE_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

  function(mxunit_add_manual_page target summary)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "COMPONENT" "")
    if(CMAKE_CROSSCOMPILING)
      return()
    endif()
    find_program(MXUNIT_GZIP gzip REQUIRED)
    set(page "${CMAKE_CURRENT_BINARY_DIR}/${target}.1")
    add_custom_command(
      OUTPUT "${page}" "${page}.gz"
      COMMAND "${CMAKE_COMMAND}" "-DTOOL=$<TARGET_FILE:${target}>" "-DNAME=${target}" "-DSUMMARY=${summary}"
              "-DOUTPUT=${page}" -P "${_MXUNIT_MAN_PAGE_SCRIPT}"
      # Maximum compression and no name or time stamp in the header: the
      # same page gives the same bytes on every build.
      COMMAND "${MXUNIT_GZIP}" -9nkf "${page}"
      DEPENDS ${target} "${_MXUNIT_MAN_PAGE_SCRIPT}"
      COMMENT "Generating the manual page ${target}(1)"
      VERBATIM)
    add_custom_target(${target}_manual ALL DEPENDS "${page}" "${page}.gz")
    set_property(TARGET ${target} PROPERTY MXUNIT_MANUAL_PAGE "${page}")
    install(FILES "${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT ${arg_COMPONENT})
  endfunction()
  return()
endif()

# ---- script mode: the page from the tool's output --------------------------

cmake_minimum_required(VERSION 3.24)

# The output of TOOL with the given arguments; a failure stops the build.
function(_mxunit_man_run out)
  execute_process(COMMAND "${TOOL}" ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${ARGN} failed (${status})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text escaped for roff: backslashes, minus signs (so that options render as
# typed), and a leading dot or quote, which would start a request.
function(_mxunit_man_escape out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Help text as roff: paragraphs and tagged lists (see the top of this file),
# the usage lines left out. Sets `out` to the roff and `usage` to the usage
# lines without their "usage:" or "or:".
function(_mxunit_man_body out usage help)
  set(roff "")
  set(synopsis "")
  set(state paragraph-start)  # paragraph-start, text, item
  # Line by line without a CMake list, which would take the help's ";" and
  # brackets for its own syntax.
  string(APPEND help "\n")
  while(NOT help STREQUAL "")
    string(FIND "${help}" "\n" end)
    string(SUBSTRING "${help}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${help}" ${end} -1 help)
    if(line MATCHES "^ *(usage|or): (.*)$")
      list(APPEND synopsis "${CMAKE_MATCH_2}")
    elseif(line STREQUAL "")
      set(state paragraph-start)
    elseif(line MATCHES "^  ([^ ].*)$")
      # A list item: a term, and its text after two or more spaces.
      set(item "${CMAKE_MATCH_1}")
      set(text "")
      if(item MATCHES "^(.*[^ ])   *([^ ].*)$")
        set(item "${CMAKE_MATCH_1}")
        set(text "${CMAKE_MATCH_2}")
      endif()
      _mxunit_man_escape(item "${item}")
      string(APPEND roff ".TP\n${item}\n")
      if(NOT text STREQUAL "")
        _mxunit_man_escape(text "${text}")
        string(APPEND roff "${text}\n")
      endif()
      set(state item)
    else()
      # Text: a deeper indented line continues the list item above it.
      string(STRIP "${line}" text)
      _mxunit_man_escape(text "${text}")
      if(state STREQUAL "paragraph-start" OR (state STREQUAL "item" AND NOT line MATCHES "^   "))
        string(APPEND roff ".PP\n")
      endif()
      string(APPEND roff "${text}\n")
      if(NOT state STREQUAL "item" OR NOT line MATCHES "^   ")
        set(state text)
      endif()
    endif()
  endwhile()
  set(${out} "${roff}" PARENT_SCOPE)
  set(${usage} "${synopsis}" PARENT_SCOPE)
endfunction()

foreach(var TOOL NAME SUMMARY OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MxunitManPage.cmake: -D${var}=... is missing")
  endif()
endforeach()

_mxunit_man_run(help --help)
_mxunit_man_run(version --version)
# The version text: "NAME (PACKAGE) VERSION", then the copyright lines.
string(FIND "${version}" "\n" end)
string(SUBSTRING "${version}" 0 ${end} version_line)
if(NOT version_line MATCHES "^${NAME} \\(([^)]*)\\) (.*)$")
  message(FATAL_ERROR "${TOOL} --version printed '${version_line}', not '${NAME} (PACKAGE) VERSION'")
endif()
set(package "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
math(EXPR end "${end} + 1")
string(SUBSTRING "${version}" ${end} -1 copyright)

string(TOUPPER "${NAME}" title)
_mxunit_man_escape(summary "${SUMMARY}")
set(page ".\\\" Generated from the output of '${NAME} --help', '${NAME} COMMAND --help' and\n")
string(APPEND page ".\\\" '${NAME} --version'; edit the tool's help, not this page.\n")
string(APPEND page ".TH ${title} 1 \"\" \"${package}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${NAME} \\- ${summary}\n")

_mxunit_man_body(description synopsis "${help}")
string(APPEND page ".SH SYNOPSIS\n")
set(first TRUE)
foreach(usage IN LISTS synopsis)
  if(NOT first)
    string(APPEND page ".br\n")
  endif()
  set(first FALSE)
  string(REGEX REPLACE "^${NAME} " "" usage "${usage}")
  _mxunit_man_escape(usage "${usage}")
  string(APPEND page "\\fB${NAME}\\fR ${usage}\n")
endforeach()
string(APPEND page ".SH DESCRIPTION\n${description}")

# Each command of the list under "commands:", with its own help.
string(REGEX MATCH "\ncommands:\n(  [^\n]*\n)+" list "${help}")
string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" commands "${list}")
if(NOT commands)
  message(FATAL_ERROR "${TOOL} --help lists no commands under \"commands:\"")
endif()
string(APPEND page ".SH COMMANDS\n")
foreach(command IN LISTS commands)
  string(STRIP "${command}" command)
  _mxunit_man_run(command_help ${command} --help)
  _mxunit_man_body(body command_usage "${command_help}")
  list(GET command_usage 0 command_usage)
  _mxunit_man_escape(command_usage "${command_usage}")
  string(APPEND page ".SS \"${command_usage}\"\n${body}")
endforeach()

string(STRIP "${copyright}" copyright)
_mxunit_man_escape(copyright "${copyright}")
string(REPLACE "\n" "\n.br\n" copyright "${copyright}")
string(APPEND page ".SH COPYRIGHT\n${copyright}\n")
file(WRITE "${OUTPUT}" "${page}")
