#pragma once

#include <cstdint>

// The C entry points a plug-in library may export, as the engine calls them. Every one is optional; the engine looks
// each up by the name given beside it and tests it before calling. `ctx` is the plug-in's own context from
// CreateContext; blocks a data call returns stay valid until FreeContext of that context. Paths and names are
// NUL-terminated UTF-16. A plug-in defines these with extern "C" linkage and default visibility.
namespace PluginSDK
{
    extern "C"
    {
        // "GetPluginInfo": writes at most `capacity` bytes of UTF-8 JSON into buffer and returns the full length.
        using GetPluginInfoFunction = int (*)(char* buffer, int capacity);
        // "CreateContext", "FreeContext".
        using CreateContextFunction = void* (*)();
        using FreeContextFunction = void (*)(void* ctx);
        // "LoadModel": a GMF2 block. "LoadTexture": a GTF2 texture record. "LoadMaterial": material data.
        using LoadDataFunction = void* (*)(void* ctx, const void* data, uint64_t size, const char16_t* path,
            uint64_t* sizeout);
        // "SaveModel": the bytes of the saved file, from a GMF2 block and a second block.
        using SaveModelFunction = void* (*)(void* ctx, const void* data1, uint64_t size1, const void* data2,
            uint64_t size2, const char16_t* path, uint64_t* sizeout, int flags);
        // "SaveTexture": the bytes of the saved file; `levels` and `levelsizes` hold `levelcount` entries.
        using SaveTextureFunction = void* (*)(void* ctx, const char16_t* extension, int type, int width, int height,
            int format, const void** levels, const int* levelsizes, int levelcount, int layers, uint64_t* sizeout,
            int flags);
        // "ConvertPixmap": 1 when the conversion is possible (dst null) or done.
        using ConvertPixmapFunction = int (*)(int width, int height, int srcformat, const void* src,
            uint64_t srcsize, int dstformat, void* dst, uint64_t dstsize);
        // "FilterMesh": 1 when the mesh was changed; the plug-in may point the arrays at memory of its own.
        using FilterMeshFunction = int (*)(void* ctx, const char* name, int reserved, void** vertices,
            uint32_t* vertexcount, uint32_t** indices, uint32_t* indexcount, int primitive);

        // Package exports. "PackageValid": 0 rejects the archive. "LoadPackage": a handle, null on failure.
        using PackageValidFunction = int (*)(const char16_t* path);
        using LoadPackageFunction = void* (*)(const char16_t* path);
        // "ReadStream": fills data; non-zero on success. "WriteStream": non-zero on success.
        using ReadStreamFunction = int (*)(void* package, const char16_t* path, void* data, uint64_t size);
        using WriteStreamFunction = int (*)(void* package, const char16_t* path, const void* data, uint64_t size);
        using FreePackageFunction = void (*)(void* package);
        // "LoadDir": the number of names, each then fetched with "GetLoadedFile".
        using LoadDirFunction = int (*)(void* package, const char16_t* path, int flags);
        // "FileType": 0 none, 1 file, 2 folder. "FileSize": bytes.
        using FileQueryFunction = int (*)(void* package, const char16_t* path);
        using GetLoadedFileFunction = const char16_t* (*)(void* package, int index);
        // "ListFiles": the number of files in the package.
        using ListFilesFunction = int (*)(void* package);
    }
}

// Marks a plug-in's exported entry point: C linkage, visible outside the library.
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
