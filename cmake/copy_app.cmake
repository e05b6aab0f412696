# Lays out the application folder of the device root: the files of the
# application folder FROM copied into TO, all but its tests/ folder, which
# pellinor-tool test runs and the program never reads.
#   cmake -DFROM=app -DTO=build/device/Pellinor -P cmake/copy_app.cmake
file(MAKE_DIRECTORY ${TO})
file(GLOB entries LIST_DIRECTORIES true ${FROM}/*)
foreach(entry ${entries})
  get_filename_component(name ${entry} NAME)
  if(IS_DIRECTORY ${entry} AND name STREQUAL "tests")
    continue()
  endif()
  file(COPY ${entry} DESTINATION ${TO})
endforeach()
