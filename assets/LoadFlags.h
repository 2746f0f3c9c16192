#pragma once

namespace Vornek
{
    // Flags of every load factory and of Asset::Reload; each asset kind tests the bits it defines.
    using LoadFlags = int;
    enum : int
    {
        LOAD_DEFAULT = 0,
        LOAD_UNMANAGED = 1, // bypass the asset cache: neither look up nor store
        LOAD_QUIET = 4,     // no loading lines and no error lines
        LOAD_SKIP_SCRIPTS = 32,
        LOAD_SKIP_START_CALL = 64,
        LOAD_BUILD_MIPMAPS = 128,
        LOAD_SKIP_TEXTURES = 4096,
        LOAD_DUMP_INFO = 8192,
        LOAD_NO_OVERRIDE = 0x8000,
        LOAD_MIPCHAIN = 0x80000,
    };

    // Flags of Asset::Save.
    using SaveFlags = int;
    enum : int
    {
        SAVE_DEFAULT = 0,
        SAVE_QUIET = 4,
        SAVE_BUILD_MIPMAPS = 512,
        SAVE_ASCII = 0x4000,
        SAVE_SKIP_MESHES = 0x8000,
    };
}
