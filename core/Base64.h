#pragma once

#include <string>

namespace Vornek
{
    // Base64 with the standard alphabet. Decoding stops at the first "=" or at any character outside the
    // alphabet (white space included); an unfinished last group of n characters gives n - 1 bytes.
    std::string Base64Decode(const std::string& text);
    // Pads the last group with "=" or "==".
    std::string Base64Encode(const unsigned char* data, int length);
}
