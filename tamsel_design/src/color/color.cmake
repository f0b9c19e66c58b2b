# Material colour from a seed: sources of the design package and the tamsel-scheme command.
set(TAMSEL_COLOR_SOURCES
    src/color/tamsel_color_space.h src/color/tamsel_color_space.cpp
    src/color/tamsel_viewing_conditions.h src/color/tamsel_viewing_conditions.cpp
    src/color/tamsel_cam16.h src/color/tamsel_cam16.cpp
    src/color/tamsel_hct_solver.h src/color/tamsel_hct_solver.cpp
    src/color/tamsel_hct.h src/color/tamsel_hct.cpp
    src/color/tamsel_contrast.h src/color/tamsel_contrast.cpp
    src/color/tamsel_contrast_curve.h src/color/tamsel_contrast_curve.cpp
    src/color/tamsel_tonal_palette.h src/color/tamsel_tonal_palette.cpp
    src/color/tamsel_tone_delta_pair.h
    src/color/tamsel_dynamic_color.h src/color/tamsel_dynamic_color.cpp
    src/color/tamsel_material_roles.h src/color/tamsel_material_roles.cpp
    src/color/tamsel_dynamic_scheme.h src/color/tamsel_dynamic_scheme.cpp
)
target_sources(tamsel_design PRIVATE ${TAMSEL_COLOR_SOURCES})
target_include_directories(tamsel_design PUBLIC src/color)
# The colours must agree to the last bit with Material's own tools on every platform: a fused
# multiply-add rounds once where they round twice, which can tip a channel by one.
set_source_files_properties(${TAMSEL_COLOR_SOURCES} PROPERTIES
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-ffp-contract=off>")

# tamsel-scheme --seed 0xAARRGGBB [--dark]: prints the tonal-spot roles of a seed as JSON.
add_executable(tamsel-scheme tools/tamsel_scheme_main.cpp)
target_link_libraries(tamsel-scheme PRIVATE tamsel_design)
