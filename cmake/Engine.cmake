# The engine library: every source file of the subsystem folders. A new file joins the library by being there.
set(VORNEK_SUBSYSTEMS
    platform core math io assets assets/PluginSDK image gui gui/widgets scene loaders scenefile
    render render/vulkan render/frame culling physics physics/navigation audio scripting scripting/sol)

set(VORNEK_ENGINE_SOURCES)
foreach(dir IN LISTS VORNEK_SUBSYSTEMS)
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND VORNEK_ENGINE_SOURCES ${sources})
endforeach()

# The SVG library's headers only: the engine opens the library on first use (platform/SvgLibrary.cpp), so the
# programs do not load it and the libraries it brings at start.
add_library(vornek_svg_headers INTERFACE)
target_include_directories(vornek_svg_headers SYSTEM INTERFACE ${RSVG_INCLUDE_DIRS})
target_compile_options(vornek_svg_headers INTERFACE ${RSVG_CFLAGS_OTHER})

add_library(vornek_engine STATIC ${VORNEK_ENGINE_SOURCES})
target_include_directories(vornek_engine PUBLIC ${PROJECT_SOURCE_DIR})
# Every program linked with the engine gets its world side (scene/WorldSubsystems.cpp, which the engine object
# finds through a static initializer): a program that only shows windows sets VORNEK_WINDOWS_ONLY and links none of
# the renderer, culling, animation, sound or model readers, nor their libraries.
target_link_options(vornek_engine INTERFACE
    "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:VORNEK_WINDOWS_ONLY>>>:LINKER:--undefined=vornek_world_subsystems>")
# No build-folder paths on the compile line: they would keep ccache from sharing objects between checkouts.
target_compile_definitions(vornek_engine PUBLIC VORNEK_VERSION="${PROJECT_VERSION}")
target_link_libraries(vornek_engine
    PUBLIC vornek_warnings Threads::Threads nlohmann_json::nlohmann_json Imath::Imath vornek_lua
    PRIVATE
        Vulkan::Vulkan SDL2::SDL2 X11::X11 ZLIB::ZLIB BZip2::BZip2 LibLZMA::LibLZMA
        PkgConfig::LIBZIP PkgConfig::FREETYPE PkgConfig::FONTCONFIG PkgConfig::CAIRO vornek_svg_headers
        PkgConfig::OPENAL PkgConfig::VORBISFILE PkgConfig::BULLET PkgConfig::UUID
        meshoptimizer::meshoptimizer vornek_recast PkgConfig::DRACO ${CMAKE_DL_LIBS} ${GIO_LINK_LIBRARIES})
# Only the files that speak to the desktop through GIO see its headers, so the other files' compile lines (and
# their cached objects) stay.
list(TRANSFORM GIO_INCLUDE_DIRS PREPEND "-isystem" OUTPUT_VARIABLE VORNEK_GIO_INCLUDES)
set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/SecretStore.cpp ${PROJECT_SOURCE_DIR}/platform/SessionBus.cpp
                            ${PROJECT_SOURCE_DIR}/platform/FileIcon.cpp ${PROJECT_SOURCE_DIR}/platform/FileManagerRequest.cpp
                            PROPERTIES COMPILE_OPTIONS "${VORNEK_GIO_INCLUDES}")
