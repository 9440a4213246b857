# What `cmake --install` puts in place: the program with its window module beside it, the
# launcher entry, hicolor icons drawn from the logo's mark and the AppStream metainfo. Included
# from src/CMakeLists.txt once the program targets exist.
include(GNUInstallDirs)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(desktop_src ${CMAKE_SOURCE_DIR}/config/desktop)
set(desktop_out ${CMAKE_BINARY_DIR}/desktop)
set(app_id nl.quillory.desktop)

set(icon_pngs "")
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${desktop_out}/icons/${size}x${size}/${app_id}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${desktop_out}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${desktop_src}/${app_id}.svg
    DEPENDS ${desktop_src}/${app_id}.svg
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(desktop_icons ALL DEPENDS ${icon_pngs})
install(FILES ${desktop_src}/${app_id}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The release the metainfo names is the application's version (config/app.json).
file(READ ${CMAKE_SOURCE_DIR}/config/app.json app_json)
string(JSON QUILLORY_APP_VERSION_TEXT GET "${app_json}" version)
if(QUILLORY_APP_VERSION)
  set(QUILLORY_APP_VERSION_TEXT ${QUILLORY_APP_VERSION})
endif()
# The day of the build (SOURCE_DATE_EPOCH's day when set, for a reproducible package).
string(TIMESTAMP QUILLORY_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${desktop_src}/${app_id}.metainfo.xml.in ${desktop_out}/${app_id}.metainfo.xml
  @ONLY)
install(FILES ${desktop_out}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${desktop_src}/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The program looks for its window module beside itself.
install(TARGETS quillory RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quillory_window LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})

if(QUILLORY_TESTS)
  # The tests of these files live here with them; ctest finds them through this folder.
  enable_testing()
  add_test(NAME app_install
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/app/install_check.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(app_install PROPERTIES SKIP_RETURN_CODE 77)
  add_test(NAME app_program_libraries
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/app/program_libraries.sh $<TARGET_FILE:quillory>
      $<TARGET_FILE:quillory_window>)
  set_tests_properties(app_program_libraries PROPERTIES SKIP_RETURN_CODE 77)
endif()
