#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Text and path helpers of the plug-in SDK. They use only the standard string types, so a plug-in builds them
// without any engine type: narrow text is std::string (UTF-8), wide text is std::u16string (UTF-16). Positions and
// counts are in units (bytes, or 16-bit code units); an absent search result is -1.
namespace PluginSDK
{
    // The part before the last "/" ("/" alone separates); empty when there is none, so "/x" gives "".
    std::u16string ExtractDir(const std::u16string& path);
    // The part after the last "."; empty when there is none or when that part holds a "/".
    std::string ExtractExt(const std::string& path);
    std::u16string ExtractExt(const std::u16string& path);
    // "\" reads as "/"; the part after the last "/".
    std::u16string StripDir(const std::u16string& path);
    // The path without the extension of its last part ("." after every "/" and "\"); ".hidden" gives "".
    std::u16string StripExt(const std::u16string& path);
    // The bare file name: StripExt(StripDir(path)).
    std::u16string StripAll(const std::u16string& path);

    int32_t Find(const std::string& text, const std::string& search);
    // The first or last n units; the whole text when n reaches its length, empty when n <= 0.
    std::string Left(const std::string& text, int n);
    std::u16string Left(const std::u16string& text, int n);
    std::string Right(const std::string& text, int n);
    std::u16string Right(const std::u16string& text, int n);
    // A to Z become a to z; nothing else changes.
    std::string Lower(const std::string& text);
    std::u16string Lower(const std::u16string& text);
    // Every occurrence, left to right; inserted text is never searched again. An empty search changes nothing.
    std::string Replace(const std::string& text, const std::string& search, const std::string& replacement);
    std::u16string Replace(const std::u16string& text, const std::u16string& search,
        const std::u16string& replacement);
    // The pieces between separators: neighbouring separators and one at the start give empty pieces, one at the end
    // gives none. An empty separator splits at runs of spaces and tabs.
    std::vector<std::string> Split(const std::string& text, const std::string& separator);
    std::vector<std::u16string> Split(const std::u16string& text, const std::u16string& separator);
    // Removes leading and trailing white space (bytes of 0x80 and above never count as white space).
    std::string Trim(const std::string& text);

    std::string String(int32_t value);
    // Six significant digits; ".0" is appended when the text holds no ".", so 2 gives "2.0".
    std::string String(float value);

    // UTF-16 to UTF-8. A surrogate pair becomes one four-byte sequence; a lone surrogate becomes U+FFFD.
    std::string ToUtf8(const std::u16string& text);
    // UTF-8 to UTF-16, up to the first zero character; bytes that are not well-formed UTF-8 become U+FFFD.
    std::u16string ToWString(const std::string& text);

    // The power of two nearest to x on a logarithmic scale (3 gives 4, 5 gives 4, 6 gives 8); 0 for x <= 0.
    int32_t Pow2(int32_t x);
    // Nearest integer, halves away from zero.
    int32_t Round(float x);
}
