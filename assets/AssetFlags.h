#pragma once

namespace Vornek
{
    // Bits of the flags every load factory, Reload and Load take. LOAD_UNMANAGED bypasses the asset cache and
    // LOAD_QUIET silences the loading and error lines; the other bits belong to the asset kinds that test them.
    enum LoadFlags : int
    {
        LOAD_DEFAULT = 0,
        LOAD_UNMANAGED = 1,
        LOAD_QUIET = 4,
        LOAD_SKIP_SCRIPTS = 32,
        LOAD_SKIP_START_CALL = 64,
        LOAD_BUILD_MIPMAPS = 128,
        LOAD_SKIP_TEXTURES = 4096,
        LOAD_DUMP_INFO = 8192,
        LOAD_NO_OVERRIDE = 0x8000,
        LOAD_MIPCHAIN = 0x80000,
    };

    // Bits of the flags of every Save; each asset kind tests the ones it knows and passes the rest on.
    enum SaveFlags : int
    {
        SAVE_DEFAULT = 0,
        SAVE_QUIET = 4,
        SAVE_BUILD_MIPMAPS = 512,
        SAVE_ASCII = 0x4000,
        SAVE_SKIP_MESHES = 0x8000,
    };
}
