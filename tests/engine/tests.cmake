# TIFF files are read back with libtiff: Qt has no TIFF reader here.
target_link_libraries(tst_imagefile PRIVATE PkgConfig::vistamosaicer_image_libraries)
