# The data the engine loads by relative path, made at build time in the build folder (VORNEK_DATA_DIR): the
# shaders compiled to SPIR-V in "Shaders/" beside the shader-family and post-effect files that use them, and the
# BRDF look-up table "Materials/BRDF/lut_ggx.dds" computed by our own code. A program finds them when the build folder is its current folder.
set(VORNEK_DATA_DIR ${PROJECT_BINARY_DIR})
add_custom_target(vornek_data ALL)

file(GLOB engine_shader_sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/render/shaders/*.vert ${PROJECT_SOURCE_DIR}/render/shaders/*.frag)
vornek_compile_shaders(vornek_data OUTPUT_DIR ${VORNEK_DATA_DIR}/Shaders SOURCES ${engine_shader_sources})

file(GLOB engine_shader_families CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/render/shaders/*.fam
    ${PROJECT_SOURCE_DIR}/render/shaders/*.fx)
set(installed_families)
foreach(family IN LISTS engine_shader_families)
    get_filename_component(name ${family} NAME)
    set(installed ${VORNEK_DATA_DIR}/Shaders/${name})
    add_custom_command(
        OUTPUT ${installed}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${family} ${installed}
        DEPENDS ${family}
        COMMENT "Installing ${name}"
        VERBATIM)
    list(APPEND installed_families ${installed})
endforeach()
add_custom_target(vornek_shader_families DEPENDS ${installed_families})
add_dependencies(vornek_data vornek_shader_families)

set(brdf_lookup ${VORNEK_DATA_DIR}/Materials/BRDF/lut_ggx.dds)
add_custom_command(
    OUTPUT ${brdf_lookup}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VORNEK_DATA_DIR}/Materials/BRDF
    COMMAND brdflut ${brdf_lookup}
    DEPENDS brdflut
    COMMENT "Computing the BRDF look-up table"
    VERBATIM)
add_custom_target(vornek_brdf_lookup DEPENDS ${brdf_lookup})
add_dependencies(vornek_data vornek_brdf_lookup)
