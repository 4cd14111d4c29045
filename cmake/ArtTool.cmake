# The art programs are native (Cairo on the build machine), built as a project
# of their own inside the cross build: one program per gauge, art_<gauge>,
# from its art.cpp and what its bitmaps.list makes (BitmapList.cmake).
include(ExternalProject)

set(ART_TOOL_DIR ${CMAKE_BINARY_DIR}/art-native)
file(GLOB ART_GAUGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/gauges/*/art.cpp)
set(ART_TOOL_PROGRAMS)
foreach(src ${ART_GAUGE_SOURCES})
  get_filename_component(dir ${src} DIRECTORY)
  get_filename_component(gauge ${dir} NAME)
  list(APPEND ART_TOOL_PROGRAMS ${ART_TOOL_DIR}/art_${gauge})
endforeach()

find_program(NATIVE_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
ExternalProject_Add(art_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/art
  BINARY_DIR ${ART_TOOL_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE= -DCMAKE_CXX_COMPILER=${NATIVE_CXX}
             -DCMAKE_BUILD_TYPE=Release -DGAUGES_DIR=${CMAKE_SOURCE_DIR}/gauges
             -DFRAMEWORK_DIR=${CMAKE_SOURCE_DIR}/framework -DBITMAP_LIST_DIR=${ART_OUTPUT_DIR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${ART_TOOL_PROGRAMS} ${ART_TOOL_DIR}/art_toolkit_test)

# The toolkit's own test is native too: no emulator.
add_test(NAME art_toolkit COMMAND ${ART_TOOL_DIR}/art_toolkit_test)
