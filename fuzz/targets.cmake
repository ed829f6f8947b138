# The fuzz targets, one a source file (fuzz/targets/<name>.cpp): built with
# libFuzzer by fuzz/CMakeLists.txt, replayed by tests/fuzz.
set(HL_FUZZ_TARGETS
    console_pager
    desktop_create
    errors_text
    store_objects
    text_key_value
    text_numbers
    text_paths
    text_primitives
    text_substring
    time_format
    time_parse)
