#pragma once

#include "core/String.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace Vornek
{
    // Wide text: UTF-16 code units, used for paths and user-visible text. Lengths and positions count units; a
    // character above U+FFFF is a surrogate pair of two units. Narrow text converts to and from it as UTF-8, exactly
    // for all of Unicode; bytes that are not well-formed UTF-8 raise std::range_error("bad conversion").
    class WString : public Object, public std::u16string
    {
    public:
        WString() = default;
        WString(const std::string& utf8);
        // Decodes without raising: each byte that is not part of well-formed UTF-8 becomes U+FFFD.
        static WString FromUtf8Lossy(const std::string& utf8);
        WString(const char* utf8); // a null pointer gives the empty text
        WString(const std::u16string& units);
        WString(std::u16string&& units) noexcept;
        WString(const char16_t* units); // a null pointer gives the empty text
        WString(const wchar_t* codePoints); // a null pointer gives the empty text
        // An array of unsigned integers is read as code units; other values as String(json) would write them.
        explicit WString(const nlohmann::json& value);

        // A char is one character; an unsigned char is written as its decimal number. Other numbers as String.
        explicit WString(char c);
        explicit WString(unsigned char c);
        explicit WString(short value);
        explicit WString(unsigned short value);
        explicit WString(int value);
        explicit WString(unsigned int value);
        explicit WString(long value);
        explicit WString(unsigned long value);
        explicit WString(long long value);
        explicit WString(unsigned long long value);
        explicit WString(float value);
        explicit WString(double value);
        explicit WString(bool value); // "True" or "False"

        WString(const WString& other) = default;
        WString(WString&& other) noexcept = default;
        WString& operator=(const WString& other) = default;
        WString& operator=(WString&& other) noexcept = default;
        WString& operator=(const std::string& utf8);
        WString& operator=(const char* utf8); // a null pointer clears the text
        ~WString() override = default;

        bool operator==(const std::string& utf8) const;
        bool operator==(const char* utf8) const; // a null pointer equals the empty text
        bool operator!=(const std::string& utf8) const { return !(*this == utf8); }
        bool operator!=(const char* utf8) const { return !(*this == utf8); }

        WString operator+(const WString& other) const;
        WString operator+(const std::string& utf8) const;
        WString operator+(const char* utf8) const;
        WString operator+(const char16_t* units) const;
        WString& operator+=(const WString& other);
        WString& operator+=(const std::string& utf8);
        WString& operator+=(const char* utf8);

        int GetSize() const;

        int Find(const WString& sub) const;
        bool StartsWith(const WString& prefix) const;
        WString Left(int n) const;
        WString Right(int n) const;
        WString Mid(int pos, int count) const;
        // ASCII case mapping only.
        WString Lower() const;
        WString Upper() const;
        WString Trim() const;
        WString Replace(const WString& find, const WString& replacement) const;
        std::vector<WString> Split(const WString& separator) const;

        // Wildcard match ("*" any run, "?" one unit), case-sensitive. When other holds a "*" it is the pattern
        // and this the text; otherwise this is the pattern.
        bool Match(const WString& other) const;

        int ToInt() const;
        double ToFloat() const;
        // One byte per unit: units up to 255 keep their value, others become "?".
        String ToAnsiString() const;
        String ToUtf8String() const;

        // Publishes "Split" and "Replace".
        static void BindClass(sol::state* lua);
    };

    WString operator+(const std::string& utf8, const WString& text);

    // A one-unit text of the low 16 bits of the code.
    WString WChr(int code);
    // The first unit of the text, 0 for the empty text.
    char16_t WAsc(const WString& text);
}

template <>
struct std::hash<Vornek::WString>
{
    std::size_t operator()(const Vornek::WString& text) const noexcept
    {
        return std::hash<std::u16string>()(text);
    }
};
