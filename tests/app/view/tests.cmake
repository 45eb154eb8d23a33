# Auto Crop and Crop in the window are compared with the command-line stitcher's --crop auto,
# run as users run it.
add_dependencies(tst_autocrop vistamosaicer-stitch)
target_compile_definitions(tst_autocrop PRIVATE VISTAMOSAICER_STITCH_EXE="$<TARGET_FILE:vistamosaicer-stitch>")

# The view tests once more at a device pixel ratio of 2, as a user who asks for scaling
# (QT_SCALE_FACTOR=2) sees the program: every widget pixel covers 2 x 2 device pixels.
foreach(name tst_autocrop tst_draggablescrollarea tst_imageviewer tst_recttracker tst_viewcommands)
    add_test(NAME app/view/${name}@2x COMMAND ${name})
    set_tests_properties(app/view/${name}@2x PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2;LC_ALL=C.UTF-8;LANG=C.UTF-8")
endforeach()
