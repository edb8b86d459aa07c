# Writes the C++ table of embedded resources.
#   cmake -DROOT=<resources folder> -DOUT=<generated .cpp> -P GenerateResourceTable.cmake
# Every file ROOT/<type>/<name>.<ext> becomes one entry; see README.md for the convention.
cmake_minimum_required(VERSION 3.25)

set(numbered_types bitmap=2 icon=3 cursor=1 menu=4 dialog=5 string=6 rcdata=10
    group_cursor=12 group_icon=14 html=23)

file(GLOB type_dirs LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/*")
list(SORT type_dirs)
set(arrays "")
set(entries "")
set(index 0)
foreach(type_dir ${type_dirs})
  if(NOT IS_DIRECTORY "${ROOT}/${type_dir}")
    continue()
  endif()
  string(TOLOWER "${type_dir}" type_lower)
  set(type_id 0)
  set(type_name "nullptr")
  foreach(pair ${numbered_types})
    string(REPLACE "=" ";" kv "${pair}")
    list(GET kv 0 k)
    list(GET kv 1 v)
    if(type_lower STREQUAL k)
      set(type_id ${v})
    endif()
  endforeach()
  if(type_id EQUAL 0)
    string(TOUPPER "${type_dir}" upper)
    set(type_name "\"${upper}\"")
  endif()
  file(GLOB files LIST_DIRECTORIES false "${ROOT}/${type_dir}/*")
  list(SORT files)
  foreach(path ${files})
    get_filename_component(stem "${path}" NAME_WE)
    get_filename_component(fname "${path}" NAME)
    if(fname MATCHES "^\\.")
      continue()
    endif()
    if(stem MATCHES "^[0-9]+$")
      math(EXPR number "${stem}")
      if(number GREATER 65535 OR number EQUAL 0)
        message(FATAL_ERROR "resource number out of range (1..65535): ${path}")
      endif()
      set(res_id ${number})
      set(res_name "nullptr")
    elseif(stem MATCHES "^[A-Za-z0-9_]+$")
      set(res_id 0)
      string(TOUPPER "${stem}" upper)
      set(res_name "\"${upper}\"")
    else()
      message(FATAL_ERROR "resource file names are a number or letters, digits and '_': ${path}")
    endif()
    file(READ "${path}" hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # Break the long line every 32 bytes so that compilers and diffs stay comfortable.
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
    string(APPEND arrays "// ${type_dir}/${fname}\nstatic const unsigned char r${index}[] = {\n${bytes}0x00};\n")
    string(APPEND entries "    {${type_id}, ${type_name}, ${res_id}, ${res_name}, r${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
endforeach()

if(index EQUAL 0)
  set(table "static const EmbeddedResource* const table = nullptr;\n")
else()
  set(table "static const EmbeddedResource table[] = {\n${entries}};\n")
endif()

set(content "// Generated from the files under resources/ by GenerateResourceTable.cmake; do not edit.
#include \"resources/ResourceTable.h\"

${arrays}
${table}
const EmbeddedResource* TovixEmbeddedResources(size_t* count)
{
    *count = ${index};
    return table;
}
")
# Write only when the text changed, so that an unchanged table is not recompiled.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${content}")
