# Every third-party library, as one imported target each, all from Debian packages (scripts/setup.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Vulkan REQUIRED)
find_package(SDL2 REQUIRED CONFIG)
find_package(X11 REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(LibLZMA REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Imath REQUIRED CONFIG)
find_package(meshoptimizer REQUIRED CONFIG)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

pkg_check_modules(LUA REQUIRED lua5.4)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
# Ogg Vorbis sounds; the encoder only makes the audio tests' files.
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
# The picture plug-in's codecs.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(GIO REQUIRED gio-2.0)
# Decoder of Draco-compressed glTF meshes.
pkg_check_modules(DRACO REQUIRED IMPORTED_TARGET draco)

# Recast/Detour ship neither CMake nor pkg-config files in Debian 12.
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
find_library(RECAST_LIBRARY Recast REQUIRED)
find_library(DETOUR_LIBRARY Detour REQUIRED)
find_library(DETOUR_CROWD_LIBRARY DetourCrowd REQUIRED)
find_library(RECAST_DEBUG_LIBRARY DebugUtils REQUIRED)
add_library(vornek_recast INTERFACE)
target_include_directories(vornek_recast SYSTEM INTERFACE ${RECAST_INCLUDE_DIR})
target_link_libraries(vornek_recast INTERFACE ${RECAST_LIBRARY} ${DETOUR_LIBRARY} ${DETOUR_CROWD_LIBRARY}
    ${RECAST_DEBUG_LIBRARY})

# libsquish, the reference block-compression codec of the image tests and benchmarks; the engine does not link it.
# (Its pkg-config file carries an empty prefix, so it is found directly.)
find_path(SQUISH_INCLUDE_DIR squish.h REQUIRED)
find_library(SQUISH_LIBRARY squish REQUIRED)
add_library(vornek_squish INTERFACE)
target_include_directories(vornek_squish SYSTEM INTERFACE ${SQUISH_INCLUDE_DIR})
target_link_libraries(vornek_squish INTERFACE ${SQUISH_LIBRARY})

find_program(GLSLC glslc REQUIRED)
find_program(SPIRV_VAL spirv-val REQUIRED)

# Mesa's software Vulkan driver; tests and the program select it explicitly where no GPU is present.
find_file(VORNEK_LAVAPIPE_ICD lvp_icd.json PATHS /usr/share/vulkan/icd.d NO_DEFAULT_PATH)

# Lua is linked statically, all of it, and each program exports Lua's C API (cmake/LuaExports.list) so that native
# Lua modules loaded by `require` resolve against the program's own Lua runtime and state.
find_library(VORNEK_LUA_STATIC liblua5.4.a REQUIRED)
add_library(vornek_lua_archive STATIC IMPORTED)
set_target_properties(vornek_lua_archive PROPERTIES IMPORTED_LOCATION ${VORNEK_LUA_STATIC})
add_library(vornek_lua INTERFACE)
target_include_directories(vornek_lua SYSTEM INTERFACE ${LUA_INCLUDE_DIRS})
target_link_libraries(vornek_lua INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vornek_lua_archive>" m ${CMAKE_DL_LIBS})
target_link_options(vornek_lua INTERFACE
    "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:LINKER:--dynamic-list=${PROJECT_SOURCE_DIR}/cmake/LuaExports.list>")
