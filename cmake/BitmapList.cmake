# A gauge's bitmaps are written once, in gauges/<gauge>/bitmaps.list, one
# bitmap a line:
#
#     <id in hex> <width> <height> <name> <drawing routine>
#
# (blank lines and lines starting with # are skipped). From it the build
# writes, into the gauge's bitmap folder:
#   bitmap_list.h  constexpr BitmapEntry <name> = {id, width, height}; in namespace
#                  <gauge>, read by geometry.h, so the records and the art use
#                  the same ids and sizes
#   <gauge>.rc     the module's resource script: each id and its .bmp file
#   art_main.cpp   art_<gauge>'s table of bitmaps and the routines of art.cpp
#                  that draw them (void routine(cairo_t*, const BitmapEntry&)), and main
#
# bitmap_list(<gauge> <list file> <output dir> <bmp files var>) sets the
# variable to the .bmp files the art program writes, in the list's order.

# write_if_changed(<path> <text>): a file rewritten only when its text
# changes, so what is built from it is not rebuilt for nothing.
function(write_if_changed path text)
  file(WRITE ${path}.new "${text}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${path}.new)
endfunction()

function(bitmap_list gauge list_file output_dir bmp_files_var)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines)
  file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${list_file})

  set(generated "// Generated from ${shown} by the build: edit that list.\n")
  set(header "${generated}#pragma once\n\n#include \"geometry_types.h\"\n\nnamespace ${gauge} {\n\n")
  set(rc "")
  set(routines "")
  set(table "")
  set(bmp_files "")
  set(names "")
  set(ids "")
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(line MATCHES "^[ \t]*(#.*)?$")
      continue()
    endif()
    if(NOT line MATCHES "^[ \t]*0x([0-9A-Fa-f]+)[ \t]+([0-9]+)[ \t]+([0-9]+)[ \t]+([a-z_][a-z0-9_]*)[ \t]+([a-z_][a-z0-9_]*)[ \t]*$")
      message(FATAL_ERROR "${shown}:${line_number}: not a bitmap line (0x<id> <width> <height> <name> <drawing routine>): ${line}")
    endif()
    set(width ${CMAKE_MATCH_2})
    set(height ${CMAKE_MATCH_3})
    set(name ${CMAKE_MATCH_4})
    set(routine ${CMAKE_MATCH_5})
    # As the art program names the file: lowercase, no leading zeros.
    string(TOLOWER ${CMAKE_MATCH_1} hex)
    string(REGEX REPLACE "^0+([0-9a-f])" "\\1" hex ${hex})
    if(name IN_LIST names)
      message(FATAL_ERROR "${shown}:${line_number}: a second bitmap named ${name}")
    endif()
    if(hex IN_LIST ids)
      message(FATAL_ERROR "${shown}:${line_number}: a second bitmap with id 0x${hex}")
    endif()
    list(APPEND names ${name})
    list(APPEND ids ${hex})

    string(APPEND header "constexpr BitmapEntry ${name} = {0x${hex}, ${width}, ${height}};\n")
    string(APPEND rc "0x${hex} BITMAP \"${gauge}_${hex}.bmp\"\n")
    if(NOT routines MATCHES "[ *]${routine}\\(")
      string(APPEND routines "void ${routine}(cairo_t* cr, const BitmapEntry& bitmap);\n")
    endif()
    string(APPEND table "    {${gauge}::${name}, ${routine}},\n")
    list(APPEND bmp_files ${output_dir}/${gauge}_${hex}.bmp)
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${shown}: no bitmap listed")
  endif()
  string(APPEND header "\n}  // namespace ${gauge}\n")

  file(MAKE_DIRECTORY ${output_dir})
  write_if_changed(${output_dir}/bitmap_list.h "${header}")
  write_if_changed(${output_dir}/${gauge}.rc "${rc}")
  write_if_changed(${output_dir}/art_main.cpp "${generated}#include \"bitmap_list.h\"
#include \"program.h\"

// Defined in art.cpp.
${routines}
namespace {

const art::Drawing drawings[] = {
${table}};

}  // namespace

int main(int argc, char** argv)
{
    return art::run(argc, argv, \"${gauge}\", drawings);
}
")
  set(${bmp_files_var} ${bmp_files} PARENT_SCOPE)
endfunction()
