# The command-line stitcher is tested as users run it: the real executable in a child process.
add_dependencies(tst_stitchcommand vistamosaicer-stitch)
target_compile_definitions(tst_stitchcommand PRIVATE VISTAMOSAICER_STITCH_EXE="$<TARGET_FILE:vistamosaicer-stitch>")
# The retry reports are checked on the command's logic itself, with a stage swapped.
target_link_libraries(tst_stitchcommand PRIVATE vistamosaicer_cli)
# The metadata checks build EXIF with Exiv2 and read the TIFF files' pixels with libtiff.
target_link_libraries(tst_stitchcommand PRIVATE PkgConfig::EXIV2 PkgConfig::vistamosaicer_image_libraries)
