#pragma once

// Small files the local service generates for its release channels and catalogue, written without any library
// beyond zlib.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Vornek::DevService
{
    // An RGB PNG of a vertical gradient from `top` to `bottom` (0xRRGGBB).
    std::string MakeGradientPng(int width, int height, uint32_t top, uint32_t bottom);

    // A zip archive with its entries stored (not compressed), in the given order, made as on Unix: the entries
    // named in `executables` have mode 0755, the others 0644, and unpacking keeps the modes.
    std::string MakeStoredZip(const std::vector<std::pair<std::string, std::string>>& entries,
                              const std::set<std::string>& executables = {});

    // A "PACK" archive (.pak): a 12-byte header, the files' bytes in order, then a directory of 64-byte entries
    // (a name of up to 55 bytes padded with zeros to 56, the offset and the length).
    std::string MakePackArchive(const std::vector<std::pair<std::string, std::string>>& entries);
}
