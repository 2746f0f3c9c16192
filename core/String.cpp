/*
 * Builds byte strings from numbers, JSON values and C text, and passes searching, slicing, case
 * mapping and splitting on to the shared TextAlgorithms templates. The parsing of numbers is done
 * here: ToInt and ToFloat skip white space, take off the sign themselves, give the rest to
 * std::from_chars and then settle what happens when the value does not fit. Sizes count bytes, not
 * characters.
 */
#include "core/String.h"

#include "core/TextAlgorithms.h"
#include "scripting/table.h"
#include "scripting/tablekey.h"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

namespace Vornek
{
    namespace
    {
        bool IsAsciiSpace(char c)
        {
            // The range from tab to CR is codes 9 to 13, so it also takes in LF, vertical tab and
            // form feed.
            return c == ' ' || (c >= '\t' && c <= '\r');
        }

        bool IsDigit(char c)
        {
            return c >= '0' && c <= '9';
        }

        bool IsHexDigit(char c)
        {
            return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        }

        const char* SkipSpace(const char* text, const char* end)
        {
            while (text < end && IsAsciiSpace(*text))
                ++text;
            return text;
        }

        // A number beyond double's range: infinity when it is too large, else the nearest tiny value (often 0).
        double OutOfRangeValue(const char* number, const char* end, std::chars_format format)
        {
            // Where long double has a wider range than double, it can still hold the number and
            // the cast settles the result: 1e400 becomes infinity and 1e-400 becomes 0.
            long double wide = 0.0L;
            if (std::from_chars(number, end, wide, format).ec == std::errc())
                return static_cast<double>(wide);
            // Beyond even the wide type: the sign of the exponent tells.
            const bool hex = format == std::chars_format::hex;
            const char* at = number;
            // Walks over the digits and points so that at stops where an exponent letter would be.
            while (at < end && (*at == '.' || (hex ? IsHexDigit(*at) : IsDigit(*at))))
                ++at;
            // Setting bit 0x20 turns "E" into "e" and "P" into "p". For 1e-99999 the character
            // after the letter is "-", so the result is 0, while 1e99999 gives infinity.
            const bool tiny = end - at > 1 && (*at | 0x20) == (hex ? 'p' : 'e') && at[1] == '-';
            return tiny ? 0.0 : std::numeric_limits<double>::infinity();
        }

        int HexDigit(char c)
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return 0;
        }

        std::string JsonText(const nlohmann::json& value)
        {
            switch (value.type())
            {
            case nlohmann::json::value_t::string:
                return value.get_ref<const std::string&>();
            case nlohmann::json::value_t::number_integer:
                return TextAlgorithms::FormatInteger(value.get<int64_t>());
            case nlohmann::json::value_t::number_unsigned:
                return TextAlgorithms::FormatInteger(value.get<uint64_t>());
            case nlohmann::json::value_t::number_float:
                return TextAlgorithms::FormatFloat(value.get<double>());
            // Null, booleans, arrays and objects give empty text.
            default:
                return {};
            }
        }
    }

    std::string TableText(const orvantis::table& value)
    {
        return static_cast<std::string>(value);
    }

    std::string TableText(const orvantis::tablekey& key)
    {
        return static_cast<std::string>(key);
    }

    String::String(const std::string& text) : std::string(text) {}
    String::String(std::string&& text) noexcept : std::string(std::move(text)) {}
    // A null pointer counts as empty text, because std::string must not be built from one.
    String::String(const char* text) : std::string(text ? text : "") {}
    // Copies exactly length bytes, zero bytes included, so the text must have that many.
    String::String(const char* text, std::size_t length) : std::string(text, length) {}
    String::String(const nlohmann::json& value) : std::string(JsonText(value)) {}

    // The two character types become a single byte while the wider integers become decimal text,
    // so the argument's type decides: 'A' gives "A", but the int 65 gives "65".
    String::String(char c) : std::string(1, c) {}
    String::String(unsigned char c) : std::string(1, static_cast<char>(c)) {}
    String::String(short value) : std::string(TextAlgorithms::FormatInteger(value)) {}
    String::String(unsigned short value) : std::string(TextAlgorithms::FormatInteger(value)) {}
    String::String(int value) : std::string(TextAlgorithms::FormatInteger(value)) {}
    String::String(unsigned int value) : std::string(TextAlgorithms::FormatInteger(value)) {}
    String::String(long value) : std::string(TextAlgorithms::FormatInteger(value)) {}
    String::String(unsigned long value) : std::string(TextAlgorithms::FormatInteger(value)) {}
    String::String(long long value) : std::string(TextAlgorithms::FormatInteger(value)) {}
    String::String(unsigned long long value) : std::string(TextAlgorithms::FormatInteger(value)) {}
    String::String(float value) : std::string(TextAlgorithms::FormatFloat(value)) {}
    String::String(double value) : std::string(TextAlgorithms::FormatFloat(value)) {}
    String::String(bool value) : std::string(TextAlgorithms::FormatBool(value)) {}

    String& String::operator=(const std::string& text)
    {
        std::string::operator=(text);
        return *this;
    }

    String& String::operator=(const char* text)
    {
        std::string::operator=(text ? text : "");
        return *this;
    }

    String String::operator+(const String& other) const
    {
        // The casts choose std::string's own operator; adding the String objects directly would
        // call this function again.
        return String(static_cast<const std::string&>(*this) + static_cast<const std::string&>(other));
    }

    String String::operator+(const std::string& other) const
    {
        return String(static_cast<const std::string&>(*this) + other);
    }

    String String::operator+(const char* other) const
    {
        return String(static_cast<const std::string&>(*this) + (other ? other : ""));
    }

    String& String::operator+=(const std::string& other)
    {
        append(other);
        return *this;
    }

    String& String::operator+=(const char* other)
    {
        if (other)
            append(other);
        return *this;
    }

    String& String::operator+=(char c)
    {
        push_back(c);
        return *this;
    }

    int String::GetSize() const
    {
        return static_cast<int>(size());
    }

    int String::Find(const String& sub) const
    {
        return TextAlgorithms::Find<char>(*this, sub);
    }

    bool String::StartsWith(const String& prefix) const
    {
        return TextAlgorithms::StartsWith<char>(*this, prefix);
    }

    String String::Left(int n) const
    {
        return TextAlgorithms::Left<char>(*this, n);
    }

    String String::Right(int n) const
    {
        return TextAlgorithms::Right<char>(*this, n);
    }

    String String::Mid(int pos, int count) const
    {
        return TextAlgorithms::Mid<char>(*this, pos, count);
    }

    String String::Lower() const
    {
        return TextAlgorithms::MapUnits<char>(*this, TextAlgorithms::AsciiLower<char>);
    }

    String String::Upper() const
    {
        return TextAlgorithms::MapUnits<char>(*this, TextAlgorithms::AsciiUpper<char>);
    }

    String String::Trim() const
    {
        // Uses the same test as SkipSpace, so trimming and number parsing agree on what white
        // space is.
        return TextAlgorithms::Trim<char>(*this, IsAsciiSpace);
    }

    String String::Replace(const String& find, const String& replacement) const
    {
        return TextAlgorithms::Replace<char>(*this, find, replacement);
    }

    std::vector<String> String::Split(const String& separator) const
    {
        return TextAlgorithms::Split<String, char>(*this, separator);
    }

    // Both read the number at the start of the text after leading white space, as the C library's atoi and atof
    // do, but never through the current locale (a script may set one that writes "1,5") and with a defined result
    // on overflow: the nearest value of the type.
    int String::ToInt() const
    {
        const char* end = data() + size();
        const char* digits = SkipSpace(data(), end);
        // The sign is handled here because from_chars accepts no "+" and, for an unsigned target,
        // no "-" either.
        const bool negative = digits < end && *digits == '-';
        if (digits < end && (*digits == '-' || *digits == '+'))
            ++digits;
        uint64_t magnitude = 0;
        // Text without a digit at this point gives 0, as "abc" and "+-5" do.
        if (digits == end || !IsDigit(*digits))
            return 0;
        // On overflow from_chars leaves magnitude at 0, so the flag has to be looked at as well as
        // the number.
        const bool overflow = std::from_chars(digits, end, magnitude).ec == std::errc::result_out_of_range;
        constexpr uint64_t largest = std::numeric_limits<int>::max();
        // The negative side reaches one further: 2147483648 fits with a minus but not without.
        // Negating in 64 bits keeps that value from overflowing an int.
        if (negative)
            return overflow || magnitude > largest + 1 ? std::numeric_limits<int>::min()
                                                       : static_cast<int>(-static_cast<int64_t>(magnitude));
        return overflow || magnitude > largest ? std::numeric_limits<int>::max() : static_cast<int>(magnitude);
    }

    double String::ToFloat() const
    {
        const char* end = data() + size();
        const char* number = SkipSpace(data(), end);
        const bool negative = number < end && *number == '-';
        if (number < end && (*number == '-' || *number == '+'))
            ++number;
        // from_chars would take a "-" here itself, and "--5" would then come out as 5.
        if (number == end || *number == '-' || *number == '+')
            return 0.0;
        std::chars_format format = std::chars_format::general;
        // from_chars does not accept the "0x" prefix, so it is stepped over. "0x1.8p1" gives 3,
        // while "0x" with no digit or point after it stays in the general format and reads as 0.
        if (end - number > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X') &&
            (IsHexDigit(number[2]) || number[2] == '.'))
        {
            number += 2;
            format = std::chars_format::hex;
        }
        double value = 0.0;
        const std::from_chars_result read = std::from_chars(number, end, value, format);
        // An out-of-range result leaves value unchanged, so it is worked out separately; text that
        // is no number gives 0.
        if (read.ec == std::errc::result_out_of_range)
            value = OutOfRangeValue(number, end, format);
        else if (read.ec != std::errc())
            value = 0.0;
        // The sign comes last, so a negative number that is too large gives minus infinity.
        return negative ? -value : value;
    }

    // Every byte keeps its place; any byte that is not a hexadecimal digit, a leading "-" included, counts as 0.
    uint64_t String::Dec() const
    {
        uint64_t value = 0;
        // "1F" gives 1 * 16 + 15 = 31, and so does "0x1F", whose "x" adds 0. The value wraps at 64
        // bits, so of more than 16 digits only the last 16 count.
        for (const char c : *this)
            value = value * 16 + static_cast<uint64_t>(HexDigit(c));
        return value;
    }

    String Hex(uint64_t value)
    {
        // The prefix and at most 16 digits of a 64-bit value take 18 bytes, so to_chars always has
        // room. It writes no terminating zero, hence the length from result.ptr; 255 gives "0xff".
        char digits[24] = {'0', 'x'};
        const auto result = std::to_chars(digits + 2, digits + sizeof(digits), value, 16);
        return String(digits, static_cast<std::size_t>(result.ptr - digits));
    }

    String Chr(int code)
    {
        // The cast to char selects the one-byte constructor, where an int would be written out in
        // decimal. Only the low 8 bits count: 321 gives "A", as 65 does.
        return String(static_cast<char>(code & 0xFF));
    }

    char Asc(const std::string& text)
    {
        // Calling front on empty text is undefined, so that case gives a zero byte, the same
        // answer as text that starts with one.
        return text.empty() ? '\0' : text.front();
    }
}
