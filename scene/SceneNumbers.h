#pragma once

#include "core/WString.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>

namespace Vornek
{
    // The text scene files store a float as: "0x" and the lower-case hexadecimal digits of its 32 bits without
    // leading zeros (1.0 is "0x3f800000", -0.0 is "0x80000000"). Exact to the bit, NaNs and infinities included.
    std::string FloatBitsText(float value);
    // The float whose bits the hexadecimal digits of the text give; every other character is skipped (so "0x" and
    // a leading "0" are harmless), and only the low 32 bits count.
    float FloatFromBitsText(const std::string& text);
    // The numbers as a JSON array of doubles (each float exactly).
    nlohmann::json NumberArray(std::initializer_list<float> values);
    // The path without the leading folder prefix; unchanged when it does not start with it.
    WString WithoutPrefix(const WString& path, const WString& prefix);
    // UTF-8 text as a URI path: every byte but the unreserved characters and "/" percent-encoded.
    std::string PercentEncoded(const std::string& utf8);
    // The reverse: every "%" with two hexadecimal digits becomes its byte; a "%" without them stays as it is.
    std::string PercentDecoded(const std::string& uri);
}
