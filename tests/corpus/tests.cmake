# The correctness harnesses that run whole programs on many photo sets: built into bin/ beside
# the tests, run in full by hand (docs/performance.md, docs/robustness.md).

# corpuscheck runs the engine and the library alone on many photo sets, each in fresh processes.
add_executable(corpuscheck ${CMAKE_CURRENT_LIST_DIR}/corpuscheck.cpp)
target_include_directories(corpuscheck PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(corpuscheck PRIVATE vistamosaicer_engine)
target_compile_definitions(corpuscheck PRIVATE VISTAMOSAICER_TESTDATA="${VISTAMOSAICER_TESTDATA}")

# The corpus check on a few sets: every set the plain library joins in some run, the engine
# joins, as the library does and with the same bytes every run (the exit status says so).
add_test(NAME corpus/corpuscheck_quick COMMAND corpuscheck --quick)
set_tests_properties(corpus/corpuscheck_quick PROPERTIES
    TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8")

# robustnesscorpus runs command-line stitchers on bad inputs built with the tests' fixtures.
add_executable(robustnesscorpus ${CMAKE_CURRENT_LIST_DIR}/robustnesscorpus.cpp)
target_include_directories(robustnesscorpus PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
# Its HEIF, DNG and TIFF photos are written with heif-enc and libtiff (tests/common/formatfixtures.h).
target_link_libraries(robustnesscorpus PRIVATE Qt::Gui PkgConfig::vistamosaicer_image_libraries PkgConfig::EXIV2)
target_compile_definitions(robustnesscorpus PRIVATE VISTAMOSAICER_TESTDATA="${VISTAMOSAICER_TESTDATA}")
