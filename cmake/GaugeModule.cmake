# add_gauge_module(<gauge> [IMPORTS_USER32] BITMAPS <hex id>...)
# Builds <gauge>.gau: a freestanding 32-bit DLL with no C runtime, exporting
# only Linkage and ImportTable, with its bitmaps drawn at build time by
# art_<gauge> and embedded by id.
set(GAUGE_MODULE_COMPILE_OPTIONS
    -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fno-asynchronous-unwind-tables -fno-stack-protector -Wall -Wextra -Werror)

function(add_gauge_module gauge)
  cmake_parse_arguments(ARG "IMPORTS_USER32" "" "BITMAPS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/gauges/${gauge})
  set(art_dir ${ART_OUTPUT_DIR}/${gauge})

  set(bitmaps)
  foreach(id ${ARG_BITMAPS})
    list(APPEND bitmaps ${art_dir}/${gauge}_${id}.bmp)
  endforeach()
  add_custom_command(OUTPUT ${bitmaps}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${art_dir}
    COMMAND ${ART_TOOL_DIR}/art_${gauge} ${art_dir}
    DEPENDS art_tools ${ART_TOOL_DIR}/art_${gauge}
    COMMENT "Drawing the ${gauge} bitmaps")
  add_custom_target(${gauge}_bitmaps DEPENDS ${bitmaps})

  add_library(${gauge} MODULE ${dir}/${gauge}.cpp ${CMAKE_SOURCE_DIR}/framework/module_entry.cpp
                              ${dir}/${gauge}.rc ${CMAKE_SOURCE_DIR}/framework/module.def)
  add_dependencies(${gauge} ${gauge}_bitmaps)
  set_source_files_properties(${dir}/${gauge}.rc PROPERTIES OBJECT_DEPENDS "${bitmaps}")
  target_include_directories(${gauge} PRIVATE ${CMAKE_SOURCE_DIR}/framework ${dir} ${art_dir})
  target_compile_options(${gauge} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${GAUGE_MODULE_COMPILE_OPTIONS}>)
  set(libs -lgcc)
  if(ARG_IMPORTS_USER32)
    set(libs -luser32 -lgcc)
  endif()
  target_link_options(${gauge} PRIVATE -nostdlib -Wl,--entry,_DllMain@12)
  target_link_libraries(${gauge} PRIVATE ${libs})
  set_target_properties(${gauge} PROPERTIES PREFIX "" SUFFIX ".gau"
                        LIBRARY_OUTPUT_DIRECTORY ${MODULE_OUTPUT_DIR})
  set_property(GLOBAL APPEND PROPERTY GAUGE_MODULES ${gauge})
endfunction()
