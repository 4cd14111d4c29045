# `previews`: renders the README's pictures into docs/pictures/ of the source
# tree with panelhost under the build's Wine runner: one picture per gauge in
# a telling state, the whole panel, the approach's contact sheet, and the
# panel flying a recorded FlightGear flight.
set(preview_dir ${CMAKE_SOURCE_DIR}/docs/pictures)
set(preview_run ${CMAKE_BINARY_DIR}/wine-run $<TARGET_FILE:panelhost>)
set(preview_outputs "")

# gauge_preview(<picture> <module> <render arguments>...)
function(gauge_preview picture module)
  add_custom_command(OUTPUT ${preview_dir}/${picture}.png
    COMMAND ${preview_run} render ${MODULE_OUTPUT_DIR}/${module}.gau ${ARGN} -o ${preview_dir}/${picture}.png
    DEPENDS panelhost ${module}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Rendering docs/pictures/${picture}.png"
    VERBATIM)
  set(preview_outputs ${preview_outputs} ${preview_dir}/${picture}.png PARENT_SCOPE)
endfunction()

gauge_preview(corvane_0 corvane --set 0x8A=0)
gauge_preview(corvane_450 corvane --set 0x8A=450)
gauge_preview(corvane_1800 corvane --set 0x8A=1800)
gauge_preview(dunholt dunholt --set 0x94=9500 --set 0x93=7110)
gauge_preview(ardwick ardwick --set 643=72)
# Mode switch from OFF to MIN: distance and time to the station.
gauge_preview(bellhurst bellhurst --set 31=12.4 --set 32=142 --click 140,160)
gauge_preview(elsmere elsmere --set 0x67=1 --set 0x6A=1 --set 0x6C=1 --set 0x72=1 --set 0x78=-0.25 --frames 3)
gauge_preview(fallowby fallowby --set 61=142)
gauge_preview(greythorn greythorn --set 0x148=8190 --set 10=1 --set 0x301=1)
gauge_preview(hasketon hasketon --set 848=1)

# The approach on the example panel: its contact sheet, and the panel itself
# at one of its moments.
set(approach_out ${CMAKE_BINARY_DIR}/previews/approach)
get_property(preview_modules GLOBAL PROPERTY GAUGE_MODULES)
add_custom_command(OUTPUT ${preview_dir}/panel.png ${preview_dir}/approach_contact_sheet.png
  COMMAND ${preview_run} run ${CMAKE_SOURCE_DIR}/panels/turboprop.ini ${CMAKE_SOURCE_DIR}/scenarios/approach.scenario
          --out ${approach_out} --modules ${MODULE_OUTPUT_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${approach_out}/contact_sheet.png ${preview_dir}/approach_contact_sheet.png
  COMMAND ${CMAKE_COMMAND} -E copy ${approach_out}/final.png ${preview_dir}/panel.png
  DEPENDS panelhost ${preview_modules} ${CMAKE_SOURCE_DIR}/panels/turboprop.ini
          ${CMAKE_SOURCE_DIR}/scenarios/approach.scenario
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Running scenarios/approach.scenario for docs/pictures/"
  VERBATIM)
list(APPEND preview_outputs ${preview_dir}/panel.png ${preview_dir}/approach_contact_sheet.png)

# The panel flying: the recorded FlightGear flight replayed into it.
set(flight_out ${CMAKE_BINARY_DIR}/previews/flight)
add_custom_command(OUTPUT ${preview_dir}/panel_flying.png ${preview_dir}/flight_contact_sheet.png
  COMMAND ${preview_run} run ${CMAKE_SOURCE_DIR}/panels/turboprop.ini ${CMAKE_SOURCE_DIR}/scenarios/flightgear.scenario
          --out ${flight_out} --modules ${MODULE_OUTPUT_DIR}
          --feed replay:${CMAKE_SOURCE_DIR}/tests/data/c172p_flight.rec --mapping ${CMAKE_SOURCE_DIR}/feeds/c172p.map
          --replay-speed max
  COMMAND ${CMAKE_COMMAND} -E copy ${flight_out}/contact_sheet.png ${preview_dir}/flight_contact_sheet.png
  COMMAND ${CMAKE_COMMAND} -E copy ${flight_out}/heading.png ${preview_dir}/panel_flying.png
  DEPENDS panelhost ${preview_modules} ${CMAKE_SOURCE_DIR}/panels/turboprop.ini
          ${CMAKE_SOURCE_DIR}/scenarios/flightgear.scenario ${CMAKE_SOURCE_DIR}/tests/data/c172p_flight.rec
          ${CMAKE_SOURCE_DIR}/feeds/c172p.map ${CMAKE_SOURCE_DIR}/feeds/flightgear/Protocol/panelfeed.xml
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Replaying the recorded flight for docs/pictures/"
  VERBATIM)
list(APPEND preview_outputs ${preview_dir}/panel_flying.png ${preview_dir}/flight_contact_sheet.png)

add_custom_target(previews DEPENDS ${preview_outputs})
