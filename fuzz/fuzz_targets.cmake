# The fuzz targets, one per parser of input from outside, and the libraries each one needs.
# fuzz/CMakeLists.txt builds them for libFuzzer; tests/fuzz/CMakeLists.txt builds the same
# sources into plain programs that replay the saved inputs in fuzz/regressions/<target>/.
set(LUMORA_FUZZ_TARGETS manifest body_decoder preference_store instance_message command_line)
set(LUMORA_FUZZ_LIBRARIES_manifest tamsel_update_checker)
set(LUMORA_FUZZ_LIBRARIES_body_decoder tamsel_update_checker)
set(LUMORA_FUZZ_LIBRARIES_preference_store tamsel_design)
set(LUMORA_FUZZ_LIBRARIES_instance_message lumora_core)
set(LUMORA_FUZZ_LIBRARIES_command_line lumora_core)
