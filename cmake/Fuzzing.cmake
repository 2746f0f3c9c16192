# libFuzzer targets, built with clang beside whatever compiler builds the rest, and run on a fixed set of inputs by
# the tests (labels "<folder>", "slow" and "fuzz"). Each test folder's fuzz/make_seeds.py makes the seeds at test time.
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
#                   [SEED_INPUT <path>] [RUNS <n>]): the target <name> in the current binary folder and the test
# Fuzz.<name>, which makes the seeds of <seed kind> (from SEED_INPUT when the kind needs files) and runs them, the
# inputs kept in fuzz/<seed kind>/ and <n> variants of them.
function(vornek_add_fuzzer name seeds)
    if(NOT VORNEK_FUZZING)
        return()
    endif()
    cmake_parse_arguments(ARG "" "SEED_INPUT;RUNS" "SOURCES;LIBRARIES;FLAGS" ${ARGN})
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
    vornek_add_fuzz_test(${name} ${seeds} ${output} "${ARG_SEED_INPUT}" "${ARG_RUNS}")
endfunction()

# The engine library (and the client's, for its targets) compiled once more with clang and the fuzzer's sanitizers,
# every file of it: what a reader hands to the rest of the engine is checked as closely as the reader itself.
# Objects go through ccache like the project's own. Warnings are the project build's business, not repeated here.
set(VORNEK_FUZZ_LIBRARY_FLAGS -std=c++20 -O1 -gline-tables-only -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=all -fno-sanitize=nonnull-attribute -w)
function(vornek_instrumented_library name original)
    if(TARGET ${name})
        return()
    endif()
    get_target_property(sources ${original} SOURCES)
    get_target_property(source_folder ${original} SOURCE_DIR)
    set(includes "$<TARGET_PROPERTY:${original},INCLUDE_DIRECTORIES>")
    set(definitions "$<TARGET_PROPERTY:${original},COMPILE_DEFINITIONS>")
    list(TRANSFORM GIO_INCLUDE_DIRS PREPEND "-isystem" OUTPUT_VARIABLE gio_includes)
    set(objects)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        if(NOT IS_ABSOLUTE ${source})
            set(source ${source_folder}/${source})
        endif()
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
        set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}.dir/${relative}.o)
        add_custom_command(
            OUTPUT ${object}
            COMMAND ${CCACHE_PROGRAM} ${VORNEK_CLANGXX} ${VORNEK_FUZZ_LIBRARY_FLAGS} ${gio_includes}
                "-I$<JOIN:${includes},;-I>" "-D$<JOIN:${definitions},;-D>" -MD -MF ${object}.d -c ${source} -o ${object}
            DEPENDS ${source}
            DEPFILE ${object}.d
            COMMENT "Building ${relative} for the fuzz targets with clang"
            COMMAND_EXPAND_LISTS VERBATIM)
        list(APPEND objects ${object})
    endforeach()
    add_library(${name} STATIC ${objects})
    set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
    # What the original's files include that the build makes (shader headers among them) is made first.
    add_dependencies(${name} ${original})
endfunction()

# vornek_add_engine_fuzzer(<name> <seed kind> SOURCES <files>... [CLIENT] [RUNS <n>] [FLAGS <compile flags>...]
#                          [SEED_INPUT <path>]): as vornek_add_fuzzer, for readers that need the running engine (and
# with CLIENT the client's code). The SOURCES (the target's own files) are built with clang and linked with the
# instrumented engine; its libraries come from the engine's own link line, and clang links the whole. Not made in
# the sanitizer presets, whose libraries carry another compiler's runtime.
function(vornek_add_engine_fuzzer name seeds)
    if(NOT VORNEK_FUZZING OR VORNEK_ASAN OR VORNEK_TSAN)
        return()
    endif()
    cmake_parse_arguments(ARG "CLIENT" "SEED_INPUT;RUNS" "SOURCES;FLAGS" ${ARGN})
    vornek_instrumented_library(vornek_engine_fuzzing vornek_engine)
    set(libraries vornek_engine_fuzzing vornek_engine)
    set(original vornek_engine)
    if(ARG_CLIENT)
        vornek_instrumented_library(vornek_client_fuzzing vornek_client)
        set(libraries vornek_client_fuzzing vornek_engine_fuzzing vornek_client)
        set(original vornek_client)
    endif()
    set(engine_includes "$<TARGET_PROPERTY:${original},INCLUDE_DIRECTORIES>")
    set(engine_definitions "$<TARGET_PROPERTY:${original},COMPILE_DEFINITIONS>")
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
    # The instrumented libraries come first and define every engine function, so the project's own copies are
    # never linked in; the project's libraries bring the system libraries.
    target_link_libraries(${name} PRIVATE ${libraries})
    set_target_properties(${name} PROPERTIES
        RULE_LAUNCH_LINK "/bin/sh ${PROJECT_SOURCE_DIR}/cmake/FuzzLink.sh ${VORNEK_CLANGXX}")
    vornek_add_fuzz_test(${name} ${seeds} $<TARGET_FILE:${name}> "${ARG_SEED_INPUT}" "${ARG_RUNS}")
endfunction()

# The test Fuzz.<name>: the seeds of <seed kind>, the inputs kept in fuzz/<seed kind>/ and <runs> variants of them
# (3000 unless given) made from a fixed seed (cmake/FuzzTest.sh).
function(vornek_add_fuzz_test name seeds target seed_input runs)
    if(NOT runs)
        set(runs 3000)
    endif()
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    add_test(NAME Fuzz.${name}
        COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/FuzzTest.sh ${VORNEK_SYSTEM_PYTHON}
            ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/make_seeds.py ${corpus} ${seeds} ${target}
            ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${seeds} ${runs} "${seed_input}")
    # Full unwinding, so that leak reports name the library functions the folder's suppressions refer to.
    set(environment "ASAN_OPTIONS=fast_unwind_on_malloc=0")
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/lsan.supp)
        list(APPEND environment "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/fuzz/lsan.supp")
    endif()
    set_tests_properties(Fuzz.${name} PROPERTIES LABELS "${folder};slow;fuzz" TIMEOUT 300 ENVIRONMENT "${environment}")
endfunction()
