# add_gauge_module(<gauge> [IMPORTS_USER32])
# Builds <gauge>.gau: a freestanding 32-bit DLL with no C runtime, exporting
# only Linkage and ImportTable, with the bitmaps of gauges/<gauge>/bitmaps.list
# drawn at build time by art_<gauge> and embedded by id.
include(${CMAKE_CURRENT_LIST_DIR}/BitmapList.cmake)

set(GAUGE_MODULE_COMPILE_OPTIONS
    -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fno-asynchronous-unwind-tables -fno-stack-protector -Wall -Wextra -Werror)

# freestanding_module(<target> <output dir> [IMPORTS_USER32] [LINK <options>...])
# What makes a MODULE library a gauge module file, for the gauges and the
# host's fixture modules alike: no C runtime and no Windows library unless
# named, the entry routine, no symbol table (-s), named <target>.gau.
function(freestanding_module target output_dir)
  cmake_parse_arguments(ARG "IMPORTS_USER32" "" "LINK" ${ARGN})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/framework)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${GAUGE_MODULE_COMPILE_OPTIONS}>)
  target_link_options(${target} PRIVATE -nostdlib -Wl,--entry,_DllMain@12 -s ${ARG_LINK})
  if(ARG_IMPORTS_USER32)
    target_link_libraries(${target} PRIVATE -luser32)
  endif()
  target_link_libraries(${target} PRIVATE -lgcc)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".gau" LIBRARY_OUTPUT_DIRECTORY ${output_dir})
endfunction()

function(add_gauge_module gauge)
  cmake_parse_arguments(ARG "IMPORTS_USER32" "" "" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/gauges/${gauge})
  set(art_dir ${ART_OUTPUT_DIR}/${gauge})

  bitmap_list(${gauge} ${dir}/bitmaps.list ${art_dir} bitmaps)
  add_custom_command(OUTPUT ${bitmaps}
    COMMAND ${ART_TOOL_DIR}/art_${gauge} ${art_dir}
    DEPENDS art_tools ${ART_TOOL_DIR}/art_${gauge}
    COMMENT "Drawing the ${gauge} bitmaps")
  add_custom_target(${gauge}_bitmaps DEPENDS ${bitmaps})

  add_library(${gauge} MODULE ${dir}/${gauge}.cpp ${CMAKE_SOURCE_DIR}/framework/module_entry.cpp
                              ${art_dir}/${gauge}.rc ${CMAKE_SOURCE_DIR}/framework/module.def)
  add_dependencies(${gauge} ${gauge}_bitmaps)
  set_source_files_properties(${art_dir}/${gauge}.rc PROPERTIES OBJECT_DEPENDS "${bitmaps}")
  target_include_directories(${gauge} PRIVATE ${dir} ${art_dir})
  set(user32)
  if(ARG_IMPORTS_USER32)
    set(user32 IMPORTS_USER32)
  endif()
  freestanding_module(${gauge} ${MODULE_OUTPUT_DIR} ${user32})
  set_property(GLOBAL APPEND PROPERTY GAUGE_MODULES ${gauge})
endfunction()
