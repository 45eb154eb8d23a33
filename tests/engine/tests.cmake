# The metadata tests build their EXIF fixtures with Exiv2 and write TIFF files with libtiff, as
# the program's writer does; exiftool reads every file back.
find_package(TIFF REQUIRED)
target_link_libraries(tst_metadata PRIVATE PkgConfig::EXIV2 TIFF::TIFF)
