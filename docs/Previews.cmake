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
    COMMAND ${preview_run} render ${MODULE_OUTPUT_DIR}/${module}.gau ${ARGN} --out ${preview_dir}/${picture}.png
    DEPENDS panelhost ${module}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Rendering docs/pictures/${picture}.png"
    VERBATIM)
  set(preview_outputs ${preview_outputs} ${preview_dir}/${picture}.png PARENT_SCOPE)
endfunction()

gauge_preview(corvane_0 corvane --set fuel_flow_pph=0)
gauge_preview(corvane_450 corvane --set fuel_flow_pph=450)
gauge_preview(corvane_1800 corvane --set fuel_flow_pph=1800)
gauge_preview(dunholt dunholt --set oil_pressure_raw=9500 --set oil_temperature_raw=7110)
gauge_preview(ardwick ardwick --set shaft_power_pct=72)
# Mode switch from OFF to MIN: distance and time to the station.
gauge_preview(bellhurst bellhurst --set dme_distance_nm=12.4 --set dme_speed_kt=142 --click 140,160)
gauge_preview(elsmere elsmere --set ap_engaged=1 --set ap_heading_mode=1 --set ap_altitude_mode=1
  --set yaw_damper=1 --set pitch_trim=-0.25 --frames 3)
gauge_preview(fallowby fallowby --set airspeed_kt=142)
gauge_preview(greythorn greythorn --set flaps_position_raw=8190 --set flaps_power=1 --set flaps_enabled=1)
gauge_preview(hasketon hasketon --set nav_source_gps=1)

# The approach on the example panel: its contact sheet, and the panel itself
# at one of its moments.
set(approach_out ${CMAKE_BINARY_DIR}/previews/approach)
get_property(preview_modules GLOBAL PROPERTY GAUGE_MODULES)
add_custom_command(OUTPUT ${preview_dir}/panel.png ${preview_dir}/approach_contact_sheet.png
  COMMAND ${preview_run} run ${CMAKE_SOURCE_DIR}/panels/turboprop.ini ${CMAKE_SOURCE_DIR}/scenarios/approach.scenario
          --out ${approach_out} --modules ${MODULE_OUTPUT_DIR} --small-pictures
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
          --out ${flight_out} --modules ${MODULE_OUTPUT_DIR} --small-pictures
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

# The example panel's mouse areas, numbered, with their legend.
add_custom_command(OUTPUT ${preview_dir}/panel_areas.png
  COMMAND ${preview_run} render ${CMAKE_SOURCE_DIR}/panels/turboprop.ini --modules ${MODULE_OUTPUT_DIR} --areas
          --out ${preview_dir}/panel_areas.png
  DEPENDS panelhost ${preview_modules} ${CMAKE_SOURCE_DIR}/panels/turboprop.ini
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Rendering docs/pictures/panel_areas.png"
  VERBATIM)
list(APPEND preview_outputs ${preview_dir}/panel_areas.png)

add_custom_target(previews DEPENDS ${preview_outputs})
