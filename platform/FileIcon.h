#pragma once

// A file's picture from the desktop's icon theme: the file's content type (GIO), the icon names the freedesktop
// naming gives that type with its generic fallbacks, and the themed icon file that best fits a size.

#include <cstdint>
#include <string>
#include <vector>

namespace Vornek::Platform
{
    // The icon names for the file or folder at `path`, most specific first, ending with the generic ones; empty when
    // the file cannot be read.
    std::vector<std::string> FileIconNames(const std::string& path);

    // The icon theme the desktop uses ("hicolor" when it names none).
    std::string CurrentIconTheme();

    // The file of the first of `names` that `theme` (or a theme it inherits, then "hicolor", then the plain pixmaps
    // folders) has, in the size nearest `size` pixels; "" when none has any.
    std::string FindThemedIcon(const std::vector<std::string>& names, int size, const std::string& theme);

    // An icon file (PNG, or SVG drawn with its longer side at `size` pixels) as rows of straight RGBA bytes; false
    // when it cannot be read.
    bool LoadIconImage(const std::string& file, int size, int& width, int& height, std::vector<uint8_t>& rgba);

    // Test seam: the folders searched for themes, in order, and the theme taken as the desktop's; empty values
    // restore the desktop's own.
    void SetIconThemeSearch(const std::vector<std::string>& folders, const std::string& theme);
}
