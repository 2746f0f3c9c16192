# libFuzzer targets, built with clang beside whatever compiler builds the rest, and run for a bounded time by the
# tests (labels "<folder>", "slow" and "fuzz"). Each test folder's fuzz/make_seeds.py makes the seeds at test time.
# Every sanitizer report is fatal except a null pointer handed to memcpy with a length of 0 (harmless; a reader of
# empty data may do it).
# Included by every test folder with fuzz targets; its variables belong to the including folder.

find_program(VORNEK_CLANGXX NAMES clang++ clang++-14)
# The system's Python, whose Pillow (python3-pil) writes the image seeds.
find_program(VORNEK_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(VORNEK_CLANGXX AND VORNEK_SYSTEM_PYTHON)
    set(VORNEK_FUZZING ON)
else()
    set(VORNEK_FUZZING OFF)
endif()
set(VORNEK_FUZZ_FLAGS -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
    -fno-sanitize=nonnull-attribute -I${PROJECT_SOURCE_DIR})

# vornek_add_fuzzer(<name> <seed kind> SOURCES <files>... [LIBRARIES <link flags>...] [FLAGS <compile flags>...]
#                   [SEED_INPUT <path>]): the target <name> in the current binary folder and the test Fuzz.<name>,
# which makes the seeds of <seed kind> (from SEED_INPUT when the kind needs files) and fuzzes for 20 seconds.
function(vornek_add_fuzzer name seeds)
    if(NOT VORNEK_FUZZING)
        return()
    endif()
    cmake_parse_arguments(ARG "" "SEED_INPUT" "SOURCES;LIBRARIES;FLAGS" ${ARGN})
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${name})
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${VORNEK_CLANGXX} ${VORNEK_FUZZ_FLAGS} ${ARG_FLAGS} -MD -MF ${output}.d ${ARG_SOURCES} ${ARG_LIBRARIES}
            -o ${output}
        DEPENDS ${ARG_SOURCES}
        DEPFILE ${output}.d
        COMMENT "Building fuzz target ${name} with clang"
        VERBATIM)
    add_custom_target(${name}_target ALL DEPENDS ${output})
    vornek_add_fuzz_test(${name} ${seeds} ${output} "${ARG_SEED_INPUT}")
endfunction()

# vornek_add_engine_fuzzer(<name> <seed kind> SOURCES <files>... [FLAGS <compile flags>...] [SEED_INPUT <path>]):
# as vornek_add_fuzzer, for readers that need the running engine. The SOURCES (the target's own file and the reader's
# files) are built with clang, instrumented; the rest of the engine comes from its library as the project builds it,
# and clang links the whole. Not made in the sanitizer presets, whose library carries another compiler's runtime.
function(vornek_add_engine_fuzzer name seeds)
    if(NOT VORNEK_FUZZING OR VORNEK_ASAN OR VORNEK_TSAN)
        return()
    endif()
    cmake_parse_arguments(ARG "" "SEED_INPUT" "SOURCES;FLAGS" ${ARGN})
    set(engine_includes "$<TARGET_PROPERTY:vornek_engine,INCLUDE_DIRECTORIES>")
    set(engine_definitions "$<TARGET_PROPERTY:vornek_engine,COMPILE_DEFINITIONS>")
    set(objects)
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(stem ${source} NAME_WE)
        set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}.dir/${stem}.o)
        add_custom_command(
            OUTPUT ${object}
            COMMAND ${VORNEK_CLANGXX} ${VORNEK_FUZZ_FLAGS} ${ARG_FLAGS} "-I$<JOIN:${engine_includes},;-I>"
                "-D$<JOIN:${engine_definitions},;-D>" -MD -MF ${object}.d -c ${source} -o ${object}
            DEPENDS ${source}
            DEPFILE ${object}.d
            COMMENT "Building ${stem}.cpp of fuzz target ${name} with clang"
            COMMAND_EXPAND_LISTS VERBATIM)
        list(APPEND objects ${object})
    endforeach()
    add_executable(${name} ${objects})
    set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    # The instrumented objects define the reader's functions, so the library's own copies are never linked in.
    target_link_libraries(${name} PRIVATE vornek_engine)
    set_target_properties(${name} PROPERTIES
        RULE_LAUNCH_LINK "/bin/sh ${PROJECT_SOURCE_DIR}/cmake/FuzzLink.sh ${VORNEK_CLANGXX}")
    vornek_add_fuzz_test(${name} ${seeds} $<TARGET_FILE:${name}> "${ARG_SEED_INPUT}")
endfunction()

# The test Fuzz.<name>: makes the seeds of <seed kind> in a corpus folder and runs the target over it for 20 seconds.
# What a run finds goes to a folder emptied before each run, so the seeds every run starts from stay the same.
function(vornek_add_fuzz_test name seeds target seed_input)
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    add_test(NAME Fuzz.${name}
        COMMAND sh -c "\"$0\" \"$1\" \"$2\" \"$3\" \"$5\" && rm -rf \"$2.found\" && mkdir \"$2.found\" && \"$4\" -max_total_time=20 -close_fd_mask=1 -rss_limit_mb=2048 \"$2.found\" \"$2\""
            ${VORNEK_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/make_seeds.py ${corpus} ${seeds} ${target}
            "${seed_input}")
    # Full unwinding, so that leak reports name the library functions the folder's suppressions refer to.
    set(environment "ASAN_OPTIONS=fast_unwind_on_malloc=0")
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/lsan.supp)
        list(APPEND environment "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/fuzz/lsan.supp")
    endif()
    set_tests_properties(Fuzz.${name} PROPERTIES LABELS "${folder};slow;fuzz" TIMEOUT 120 ENVIRONMENT "${environment}")
endfunction()
