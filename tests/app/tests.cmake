# Small catalogues of the tests' own for the start-up tests, compiled into a folder of their own.
set(vm_test_catalogue_dir ${CMAKE_CURRENT_BINARY_DIR}/catalogues)
file(GLOB vm_test_ts ${CMAKE_CURRENT_LIST_DIR}/catalogues/*.ts)
set_source_files_properties(${vm_test_ts} PROPERTIES OUTPUT_LOCATION ${vm_test_catalogue_dir})
qt_add_translation(vm_test_qm ${vm_test_ts} OPTIONS -silent)
add_custom_target(tst_startup_catalogues DEPENDS ${vm_test_qm})
add_dependencies(tst_startup tst_startup_catalogues)
target_compile_definitions(tst_startup PRIVATE VISTAMOSAICER_TEST_CATALOGUES="${vm_test_catalogue_dir}")

# The real executable, started on the offscreen platform, must end with exit code 0 once its
# window is closed; a generic plugin loaded into it sends the close request.
add_library(vistamosaicer_closeplugin MODULE ${CMAKE_CURRENT_LIST_DIR}/closeplugin/closeplugin.cpp)
target_link_libraries(vistamosaicer_closeplugin PRIVATE Qt::Gui)
set_target_properties(vistamosaicer_closeplugin PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/plugins/generic)
add_test(NAME app/executable_closes COMMAND vistamosaicer)
set_tests_properties(app/executable_closes PROPERTIES
    TIMEOUT 60
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_PLUGIN_PATH=${CMAKE_CURRENT_BINARY_DIR}/plugins;QT_QPA_GENERIC_PLUGINS=vistamosaicer-close;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/executable-config")

# A second generic plugin notes the real program's start-up steps as they happen, for tst_startup.
add_library(vistamosaicer_startupprobe MODULE ${CMAKE_CURRENT_LIST_DIR}/startupprobe/startupprobe.cpp)
target_link_libraries(vistamosaicer_startupprobe PRIVATE Qt::Widgets)
set_target_properties(vistamosaicer_startupprobe PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/plugins/generic)
add_dependencies(tst_startup vistamosaicer vistamosaicer_closeplugin vistamosaicer_startupprobe)
target_compile_definitions(tst_startup PRIVATE
    VISTAMOSAICER_APP_EXE="$<TARGET_FILE:vistamosaicer>"
    VISTAMOSAICER_TEST_PLUGINS="${CMAKE_CURRENT_BINARY_DIR}/plugins")

# Installing into a temporary prefix and packaging for Debian.
add_test(NAME app/install_and_package
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check-install.sh ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/install-check
            ${VISTAMOSAICER_QT_MAJOR})
set_tests_properties(app/install_and_package PROPERTIES TIMEOUT 300)

# Screenshots of the window at a photographer's first steps, taken by hand on a virtual display
# (not a test: it needs a real screen and ImageMagick's import).
add_executable(windowshots ${CMAKE_CURRENT_LIST_DIR}/windowshots.cpp)
target_include_directories(windowshots PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(windowshots PRIVATE vistamosaicer_window Qt::Test)
target_compile_definitions(windowshots PRIVATE VISTAMOSAICER_TEST_RESOURCES
    VISTAMOSAICER_PROJECT_VERSION="${PROJECT_VERSION}" VISTAMOSAICER_TESTDATA="${VISTAMOSAICER_TESTDATA}")

# The main window once more at a scale factor of 2, where the screen is half as large.
add_test(NAME app/tst_mainwindow@2x COMMAND tst_mainwindow)
set_tests_properties(app/tst_mainwindow@2x PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2;LC_ALL=C.UTF-8;LANG=C.UTF-8")
