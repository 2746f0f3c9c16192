if(VORNEK_ASAN AND VORNEK_TSAN)
    message(FATAL_ERROR "VORNEK_ASAN and VORNEK_TSAN cannot be combined")
endif()
if(VORNEK_ASAN)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(VORNEK_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
# The engine files through which the desktop client's windows reach the world side (render twins, entities) are
# built without UBSan's vptr check: the check names the type information of the classes it calls into, and that
# information lies with their code, so the renderer, physics and navigation would be linked into a program that only
# shows windows (tests/CMakeLists.txt: layering_client_program). Their calls are the same either way.
if(VORNEK_ASAN)
    set(VORNEK_WINDOW_SIDE_BRIDGES assets/GameEngine.cpp core/FileQueries.cpp gui/Interface.cpp gui/Widget.cpp
        gui/WidgetDrawing.cpp image/Framebuffer.cpp render/RenderCommands.cpp
        loaders/DDSTextureLoader.cpp loaders/TEXTextureLoader.cpp)
    set_source_files_properties(${VORNEK_WINDOW_SIDE_BRIDGES} DIRECTORY ${PROJECT_SOURCE_DIR}
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
endif()
