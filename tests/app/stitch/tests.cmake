# The metadata checks build their photos' EXIF with Exiv2.
target_link_libraries(tst_stitching PRIVATE PkgConfig::EXIV2)

# A screenshot of the window showing a panorama reduced to fit a memory budget, taken by hand
# on a virtual display (not a test: it needs a real screen and ImageMagick's import).
add_executable(reducedviewshot ${CMAKE_CURRENT_LIST_DIR}/reducedviewshot.cpp)
target_include_directories(reducedviewshot PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(reducedviewshot PRIVATE vistamosaicer_window Qt::Test)
target_compile_definitions(reducedviewshot PRIVATE VISTAMOSAICER_TEST_RESOURCES
    VISTAMOSAICER_PROJECT_VERSION="${PROJECT_VERSION}")

# Screenshots of a long stitch (busy dialog, preview, surface switch), taken by hand on a
# virtual display (not a test).
add_executable(longworkshot ${CMAKE_CURRENT_LIST_DIR}/longworkshot.cpp)
target_include_directories(longworkshot PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(longworkshot PRIVATE vistamosaicer_window Qt::Test)
target_compile_definitions(longworkshot PRIVATE VISTAMOSAICER_TEST_RESOURCES
    VISTAMOSAICER_PROJECT_VERSION="${PROJECT_VERSION}")

# The window's Stitch (and Save) on photo files, offscreen, for runs under limits the tests cannot
# set up in-process (an address-space limit from the start, many threads); not a test itself.
add_executable(windowstitch ${CMAKE_CURRENT_LIST_DIR}/windowstitch.cpp)
target_include_directories(windowstitch PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(windowstitch PRIVATE vistamosaicer_window Qt::Test)
target_compile_definitions(windowstitch PRIVATE VISTAMOSAICER_TEST_RESOURCES
    VISTAMOSAICER_PROJECT_VERSION="${PROJECT_VERSION}")

# tst_stitching runs it under an address-space limit.
add_dependencies(tst_stitching windowstitch)
target_compile_definitions(tst_stitching PRIVATE VISTAMOSAICER_WINDOWSTITCH_EXE="$<TARGET_FILE:windowstitch>")
