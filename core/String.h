#pragma once

#include "core/Object.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <type_traits>
#include <vector>

namespace sol
{
    class state;
}

namespace orvantis
{
    class table;
    class tablekey;
}

namespace Vornek
{
    std::string TableText(const orvantis::table& value);
    std::string TableText(const orvantis::tablekey& key);

    // Narrow text: UTF-8 bytes where text crosses a file format, Lua or a narrow system call. Positions and lengths
    // count bytes. Every std::string operation applies; copies never share the Object part's Lua fields.
    class String : public Object, public std::string
    {
    public:
        String() = default;
        String(const std::string& text);
        String(std::string&& text) noexcept;
        String(const char* text); // a null pointer gives the empty text
        String(const char* text, std::size_t length);
        explicit String(const nlohmann::json& value);
        // A dynamic table value's text form; a key's name, or its index in decimal. (A template, so that a JSON
        // value, which converts to anything, never weighs these against the JSON constructor.)
        template <typename Table>
            requires std::is_same_v<Table, orvantis::table> || std::is_same_v<Table, orvantis::tablekey>
        explicit String(const Table& value) : std::string(TableText(value))
        {
        }

        // Numbers are written as a default-configured stream would: plain decimal integers, and six significant
        // digits in general format for floating-point values. A char is the byte itself.
        explicit String(char c);
        explicit String(unsigned char c);
        explicit String(short value);
        explicit String(unsigned short value);
        explicit String(int value);
        explicit String(unsigned int value);
        explicit String(long value);
        explicit String(unsigned long value);
        explicit String(long long value);
        explicit String(unsigned long long value);
        explicit String(float value);
        explicit String(double value);
        explicit String(bool value); // "True" or "False"

        String(const String& other) = default;
        String(String&& other) noexcept = default;
        String& operator=(const String& other) = default;
        String& operator=(String&& other) noexcept = default;
        String& operator=(const std::string& text);
        String& operator=(const char* text); // a null pointer clears the text
        ~String() override = default;

        String operator+(const String& other) const;
        String operator+(const std::string& other) const;
        String operator+(const char* other) const;
        String& operator+=(const std::string& other);
        String& operator+=(const char* other);
        String& operator+=(char c);

        int GetSize() const;

        // Position of the first occurrence, -1 when absent, 0 for an empty sub.
        int Find(const String& sub) const;
        bool StartsWith(const String& prefix) const;

        String Left(int n) const;
        String Right(int n) const;
        // The bytes of [pos, pos + count) that lie inside the text.
        String Mid(int pos, int count) const;

        // ASCII case mapping only: bytes of 0x80 and above are never changed.
        String Lower() const;
        String Upper() const;
        // Strips ASCII white space (space, tab, line feed, vertical tab, form feed, carriage return).
        String Trim() const;

        // Replaces occurrences left to right without overlap; inserted text is not searched again.
        String Replace(const String& find, const String& replacement) const;

        // Splits at every separator. Adjacent separators give empty pieces, a leading one an empty first piece,
        // a trailing one no empty last piece. An empty separator splits at runs of spaces and tabs.
        std::vector<String> Split(const String& separator) const;

        int ToInt() const;
        double ToFloat() const;
        // Reads the text as hexadecimal. Every byte keeps its place: bytes that are not hexadecimal digits count
        // as 0 ("0x1F" is 31, "1 F" is 271, "-1" is 1). The value wraps at 2^64.
        uint64_t Dec() const;

        // Publishes "Dec" and "Hex".
        static void BindClass(sol::state* lua);
    };

    // "0x" and the value in lower-case hexadecimal without leading zeros.
    String Hex(uint64_t value);

    // A one-byte text of the low 8 bits of the code.
    String Chr(int code);
    // The first byte of the text, 0 for the empty text.
    char Asc(const std::string& text);
}

template <>
struct std::hash<Vornek::String>
{
    std::size_t operator()(const Vornek::String& text) const noexcept
    {
        return std::hash<std::string>()(text);
    }
};
