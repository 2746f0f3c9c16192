/*
 * Converts scene values to the text forms they are stored in and back: floats, folder paths and
 * URI paths. The two float functions undo each other bit for bit, and PercentDecoded restores
 * whatever PercentEncoded wrote, since a literal "%" is itself encoded. The functions share no
 * state and report no errors; input they can't use is skipped or passed through.
 */
#include "scene/SceneNumbers.h"

#include <bit>
#include <cstdint>
#include <cstdio>

namespace Vornek
{
    nlohmann::json NumberArray(std::initializer_list<float> values)
    {
        nlohmann::json array = nlohmann::json::array();
        for (float v : values)
            array.push_back(double(v));
        return array;
    }

    std::string FloatBitsText(float value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", unsigned(std::bit_cast<uint32_t>(value)));
        return text;
    }

    float FloatFromBitsText(const std::string& text)
    {
        uint32_t bits = 0;
        for (char c : text)
        {
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            // Each digit pushes the earlier ones up by four bits, so "123456789" ends as
            // 0x23456789.
            if (digit >= 0)
                bits = (bits << 4) | uint32_t(digit);
        }
        return std::bit_cast<float>(bits);
    }

    WString WithoutPrefix(const WString& path, const WString& prefix)
    {
        // The prefix must bring its own separator: "maps" taken off "maps/a" leaves "/a".
        if (!prefix.empty() && path.size() >= prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
            return WString(std::u16string(path.substr(prefix.size())));
        return path;
    }

    std::string PercentEncoded(const std::string& utf8)
    {
        static const char* digits = "0123456789ABCDEF";
        std::string out;
        // The byte must be unsigned: as a negative char, 0xC3 would index before the digit table
        // instead of giving "%C3".
        for (unsigned char c : utf8)
        {
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
                out += char(c);
            else
            {
                out += '%';
                out += digits[c >> 4];
                out += digits[c & 15];
            }
        }
        return out;
    }

    std::string PercentDecoded(const std::string& uri)
    {
        const auto digit = [](char c) {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        std::string out;
        for (size_t n = 0; n < uri.size(); ++n)
        {
            // Both digits must lie inside the text, so a closing "%4" is copied as it is. "%2F"
            // gives 2 * 16 + 15 = 47, the slash.
            const int high = uri[n] == '%' && n + 2 < uri.size() ? digit(uri[n + 1]) : -1;
            const int low = high >= 0 ? digit(uri[n + 2]) : -1;
            if (low < 0)
            {
                out += uri[n];
                continue;
            }
            out += char(high * 16 + low);
            n += 2;
        }
        return out;
    }
}
