# mxunit_embed_cfg_text(<target> <type> <id> <file>)
#
# Embeds the text of <file> (UTF-8) in <target> as the resource <id> of type
# <type>, in the form CMXCfg::Load(HINSTANCE, id) reads for type CFG_TEXT:
# UTF-16LE, NUL-terminated. The text must start with the header line
# ";cfg file created by tovrelin 2007.".
#
# - Windows: a generated .rc file, compiled by the resource compiler into a
#   real module resource "<id> <type>", found with FindResourceW.
# - Elsewhere: a generated C++ file that defines the exported data symbol
#   mxunit_res_<type>_<id> (id in decimal, its low 16 bits) holding the
#   bytes, found with dlsym on the handle that dlopen gave for the module,
#   or dlopen(nullptr, ...) for the executable. An executable target gets
#   ENABLE_EXPORTS so that its symbols are visible to dlsym.
#
# <type> must be a C identifier. The text is converted when the target is
# built, and again whenever <file> changes; a file that is not valid UTF-8
# stops the build with an error.
#
# find_package(mxunit) includes this file; inside the source tree include it
# (include(MxunitCfgText)) after adding mxunit's cmake/ folder to CMAKE_MODULE_PATH.

set(_MXUNIT_CFG_TEXT_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(mxunit_embed_cfg_text target type id file)
  if(NOT type MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "mxunit_embed_cfg_text: the type '${type}' is not a C identifier")
  endif()
  math(EXPR id "(${id}) & 65535")
  get_filename_component(file "${file}" ABSOLUTE)
  if(WIN32)
    set(form rc)
  else()
    set(form cpp)
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_${type}_${id}.${form}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" "-DMXUNIT_CFG_IN=${file}" "-DMXUNIT_CFG_OUT=${out}" "-DMXUNIT_CFG_TYPE=${type}"
            "-DMXUNIT_CFG_ID=${id}" "-DMXUNIT_CFG_FORM=${form}" -P "${_MXUNIT_CFG_TEXT_SCRIPT}"
    DEPENDS "${file}" "${_MXUNIT_CFG_TEXT_SCRIPT}"
    COMMENT "Embedding ${file} as ${type} ${id}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  if(NOT WIN32)
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "EXECUTABLE")
      set_property(TARGET ${target} PROPERTY ENABLE_EXPORTS ON)
    endif()
  endif()
endfunction()

# Script mode: convert MXUNIT_CFG_IN to UTF-16LE and write MXUNIT_CFG_OUT.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED MXUNIT_CFG_IN)
  file(READ "${MXUNIT_CFG_IN}" hex HEX)
  string(REGEX MATCHALL ".." bytes "${hex}")
  set(units "")
  set(need 0)
  set(code 0)
  foreach(byte IN LISTS bytes)
    math(EXPR value "0x${byte}")
    if(need EQUAL 0)
      if(value LESS 128)
        list(APPEND units ${value})
        continue()
      elseif(value GREATER_EQUAL 194 AND value LESS_EQUAL 223)
        math(EXPR code "${value} & 31")
        set(need 1)
      elseif(value GREATER_EQUAL 224 AND value LESS_EQUAL 239)
        math(EXPR code "${value} & 15")
        set(need 2)
      elseif(value GREATER_EQUAL 240 AND value LESS_EQUAL 244)
        math(EXPR code "${value} & 7")
        set(need 3)
      else()
        message(FATAL_ERROR "${MXUNIT_CFG_IN} is not valid UTF-8")
      endif()
    else()
      math(EXPR continuation "${value} & 192")
      if(NOT continuation EQUAL 128)
        message(FATAL_ERROR "${MXUNIT_CFG_IN} is not valid UTF-8")
      endif()
      math(EXPR code "(${code} << 6) | (${value} & 63)")
      math(EXPR need "${need} - 1")
      if(need EQUAL 0)
        if(code GREATER_EQUAL 65536)
          math(EXPR high "55296 + ((${code} - 65536) >> 10)")
          math(EXPR low "56320 + ((${code} - 65536) & 1023)")
          list(APPEND units ${high} ${low})
        else()
          list(APPEND units ${code})
        endif()
      endif()
    endif()
  endforeach()
  if(NOT need EQUAL 0)
    message(FATAL_ERROR "${MXUNIT_CFG_IN} is not valid UTF-8")
  endif()
  list(APPEND units 0)

  set(data "")
  set(column 0)
  foreach(unit IN LISTS units)
    if(MXUNIT_CFG_FORM STREQUAL "rc")
      math(EXPR word "${unit}" OUTPUT_FORMAT HEXADECIMAL)
      string(APPEND data "${word},")
    else()
      math(EXPR low "${unit} & 255" OUTPUT_FORMAT HEXADECIMAL)
      math(EXPR high "${unit} >> 8" OUTPUT_FORMAT HEXADECIMAL)
      string(APPEND data "${low},${high},")
    endif()
    math(EXPR column "${column} + 1")
    if(column EQUAL 12)
      string(APPEND data "\n  ")
      set(column 0)
    endif()
  endforeach()
  string(REGEX REPLACE ",[ \n]*$" "" data "${data}")

  set(name "mxunit_res_${MXUNIT_CFG_TYPE}_${MXUNIT_CFG_ID}")
  if(MXUNIT_CFG_FORM STREQUAL "rc")
    file(WRITE "${MXUNIT_CFG_OUT}"
         "// Generated from ${MXUNIT_CFG_IN} by MxunitCfgText.cmake: UTF-16LE, NUL-terminated.\n"
         "${MXUNIT_CFG_ID} ${MXUNIT_CFG_TYPE}\n{\n  ${data}\n}\n")
  else()
    file(WRITE "${MXUNIT_CFG_OUT}"
         "// Generated from ${MXUNIT_CFG_IN} by MxunitCfgText.cmake: UTF-16LE, NUL-terminated.\n"
         "extern \"C\" __attribute__((visibility(\"default\"), used)) const unsigned char ${name}[] = {\n"
         "  ${data}};\n")
  endif()
endif()
