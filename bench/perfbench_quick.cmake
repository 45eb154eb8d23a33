# A smoke run of the benchmark program: every part on small pictures with one or two runs. It
# shows that the bench still builds, runs and prints its tables; its figures are not checked.
add_test(NAME bench/perfbench_quick COMMAND perfbench --quick)
set_tests_properties(bench/perfbench_quick PROPERTIES
    TIMEOUT 120
    PASS_REGULAR_EXPRESSION "## Stitch overhead.*## Conversions.*## Adding photos.*## View.*## Memory.*## Scale.*Growth: .*## Exposure estimate.*## The engine against the plain library.*## Auto Crop"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8")
