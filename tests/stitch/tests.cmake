# The metadata checks build their photos' EXIF with Exiv2.
target_link_libraries(tst_stitching PRIVATE PkgConfig::EXIV2)
