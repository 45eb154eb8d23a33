# The metadata tests build their EXIF fixtures with Exiv2 and write TIFF files with libtiff, as
# the program's writer does; exiftool reads every file back. The writers' tests read TIFF files
# back with libtiff: Qt has no TIFF reader here.
target_link_libraries(tst_metadata PRIVATE PkgConfig::EXIV2 PkgConfig::vistamosaicer_image_libraries)
target_link_libraries(tst_imagefile PRIVATE PkgConfig::vistamosaicer_image_libraries)
# The formats' tests write TIFF and DNG photos with libtiff and EXIF with Exiv2, and HEIF with
# heif-enc (libheif-examples).
target_link_libraries(tst_photoformats PRIVATE PkgConfig::EXIV2 PkgConfig::vistamosaicer_image_libraries)
target_link_libraries(tst_photoformatsets PRIVATE PkgConfig::vistamosaicer_image_libraries)
target_link_libraries(tst_sixteenbits PRIVATE PkgConfig::vistamosaicer_image_libraries)
