# Auto Crop and Crop in the window are compared with the command-line stitcher's --crop auto,
# run as users run it.
add_dependencies(tst_autocrop vistamosaicer-stitch)
target_compile_definitions(tst_autocrop PRIVATE VISTAMOSAICER_STITCH_EXE="$<TARGET_FILE:vistamosaicer-stitch>")
