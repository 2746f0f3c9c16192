# vornek_compile_shaders(<target> OUTPUT_DIR <dir> SOURCES <glsl>...)
# Compiles GLSL to SPIR-V with glslc (Vulkan 1.3), checks each module with spirv-val and makes <target> depend on them.
function(vornek_compile_shaders target)
    cmake_parse_arguments(ARG "" "OUTPUT_DIR" "SOURCES" ${ARGN})
    set(outputs)
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(name ${source} NAME)
        set(output ${ARG_OUTPUT_DIR}/${name}.spv)
        add_custom_command(
            OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
            COMMAND ${GLSLC} --target-env=vulkan1.3 -Werror -O -MD -MF ${output}.d -o ${output} ${source}
            COMMAND ${SPIRV_VAL} --target-env vulkan1.3 ${output}
            DEPENDS ${source}
            DEPFILE ${output}.d
            COMMENT "Compiling shader ${name}"
            VERBATIM)
        list(APPEND outputs ${output})
    endforeach()
    add_custom_target(${target}_shaders DEPENDS ${outputs})
    add_dependencies(${target} ${target}_shaders)
endfunction()
