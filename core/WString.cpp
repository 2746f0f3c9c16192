/*
 * Holds text as UTF-16 units and converts at its borders: UTF-8, wide characters, numbers and JSON
 * come in through the constructors and operators, and bytes go out through ToUtf8String or
 * ToAnsiString. Incoming UTF-8 passes through AppendUtf8, which raises on malformed input unless
 * the lossy factory asked for replacement. Lengths and positions count units, so a character above
 * U+FFFF takes two. Searching, slicing and matching are handed to the TextAlgorithms templates.
 */
#include "core/WString.h"

#include "core/TextAlgorithms.h"

#include <cwctype>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace Vornek
{
    namespace
    {
        [[noreturn]] void BadConversion()
        {
            throw std::range_error("bad conversion");
        }

        // Expects a code of at most 0x10FFFF, which both callers ensure. Surrogate codes below
        // 0x10000 pass through as single units. For U+1F600 the remainder is 0xF600: its upper ten
        // bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
        void AppendCodePoint(std::u16string& out, uint32_t code)
        {
            if (code < 0x10000)
            {
                out.push_back(static_cast<char16_t>(code));
                return;
            }
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        }

        // Length of the sequence a lead byte starts and the smallest code point it may carry; 0 for a byte that
        // cannot start one.
        int SequenceLength(unsigned char lead, uint32_t& minimum)
        {
            // The comma operator sets minimum first and then returns the length; the lines below
            // work the same way.
            if (lead < 0x80)
                return minimum = 0, 1;
            // 0xC0 and 0xC1 are left out because they could only start overlong forms of codes
            // below 0x80.
            if (lead >= 0xC2 && lead <= 0xDF)
                return minimum = 0x80, 2;
            if (lead >= 0xE0 && lead <= 0xEF)
                return minimum = 0x800, 3;
            // Leads from 0xF5 up would start codes above 0x10FFFF.
            if (lead >= 0xF0 && lead <= 0xF4)
                return minimum = 0x10000, 4;
            return 0;
        }

        // What AppendUtf8 does at a malformed byte: throw, or put a replacement character in its
        // place and go on.
        enum class Malformed
        {
            Raise,
            Replace,
        };

        // The code point of the well-formed sequence at bytes[i], with its length; length 0 when it is malformed.
        uint32_t ReadSequence(const char* bytes, std::size_t size, std::size_t i, int& length)
        {
            const auto lead = static_cast<unsigned char>(bytes[i]);
            uint32_t minimum = 0;
            length = SequenceLength(lead, minimum);
            // Catches a sequence cut off by the end of the input before any byte past it is read.
            // The assignment reports the failure through length, since a code of 0 alone would not
            // show it.
            if (length == 0 || size - i < static_cast<std::size_t>(length))
                return length = 0;
            // The mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three,
            // 0x07 for four. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9. A one-byte sequence would
            // lose a bit here, so the caller must handle ASCII itself.
            uint32_t code = lead & (0x7F >> length);
            for (int k = 1; k < length; ++k)
            {
                const auto next = static_cast<unsigned char>(bytes[i + k]);
                if ((next & 0xC0) != 0x80)
                    return length = 0;
                code = (code << 6) | (next & 0x3F);
            }
            // The lead byte alone does not rule out every bad value: E0 80 80 yields 0, below its
            // minimum of 0x800, and F4 90 80 80 yields 0x110000.
            if (code < minimum || code > 0x10FFFF)
                return length = 0;
            return code;
        }

        // Strict UTF-8: no overlong forms, nothing above U+10FFFF, no stray or missing continuation bytes.
        // Encoded surrogates are accepted, so that any text this class encodes decodes back to the same units.
        // A malformed byte raises "bad conversion" or becomes U+FFFD.
        void AppendUtf8(std::u16string& out, const char* bytes, std::size_t size, Malformed malformed = Malformed::Raise)
        {
            // Enough for the worst case: no byte produces more than one unit, and a four-byte
            // sequence produces two.
            out.reserve(out.size() + size);
            std::size_t i = 0;
            while (i < size)
            {
                const auto lead = static_cast<unsigned char>(bytes[i]);
                // ASCII is copied directly; ReadSequence relies on never seeing it.
                if (lead < 0x80)
                {
                    out.push_back(lead);
                    ++i;
                    continue;
                }
                int length = 0;
                const uint32_t code = ReadSequence(bytes, size, i, length);
                if (length == 0)
                {
                    if (malformed == Malformed::Raise)
                        BadConversion();
                    out.push_back(u'\uFFFD');
                    // Only the offending byte is skipped, so decoding picks up again at the next
                    // one. E2 82 41 becomes U+FFFD, U+FFFD, 'A': the stray 82 is replaced on its
                    // own and the letter survives.
                    ++i;
                    continue;
                }
                AppendCodePoint(out, code);
                i += static_cast<std::size_t>(length);
            }
        }

        std::u16string DecodeUtf8(const char* bytes, std::size_t size)
        {
            std::u16string out;
            AppendUtf8(out, bytes, size);
            return out;
        }

        std::u16string DecodeUtf8(const std::string& bytes)
        {
            return DecodeUtf8(bytes.data(), bytes.size());
        }

        std::u16string DecodeUtf8(const char* bytes)
        {
            // A null pointer counts as empty text.
            return bytes ? DecodeUtf8(bytes, std::char_traits<char>::length(bytes)) : std::u16string();
        }

        // Writes the shortest form and does not check the code, so a lone surrogate comes out as
        // three bytes. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give
        // E2 82 AC.
        void EncodeCodePoint(std::string& out, uint32_t code)
        {
            if (code < 0x80)
                out.push_back(static_cast<char>(code));
            else if (code < 0x800)
            {
                out.push_back(static_cast<char>(0xC0 | (code >> 6)));
                out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            }
            else if (code < 0x10000)
            {
                out.push_back(static_cast<char>(0xE0 | (code >> 12)));
                out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            }
            else
            {
                out.push_back(static_cast<char>(0xF0 | (code >> 18)));
                out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            }
        }

        bool IsHighSurrogate(char16_t unit)
        {
            return unit >= 0xD800 && unit <= 0xDBFF;
        }

        bool IsLowSurrogate(char16_t unit)
        {
            return unit >= 0xDC00 && unit <= 0xDFFF;
        }

        // A surrogate pair becomes one four-byte sequence; a lone surrogate is encoded on its own.
        std::string EncodeUtf8(const std::u16string& units)
        {
            std::string out;
            // Exact for ASCII; other text needs more bytes and lets the string grow.
            out.reserve(units.size());
            for (std::size_t i = 0; i < units.size(); ++i)
            {
                const char16_t unit = units[i];
                // The bounds test keeps a high surrogate at the very end from reading past the
                // text; it is then encoded alone.
                if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1]))
                {
                    // Reverses AppendCodePoint: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    const uint32_t code = 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00);
                    EncodeCodePoint(out, code);
                    // The low half is already used up; without this step it would be encoded a
                    // second time.
                    ++i;
                }
                else
                    EncodeCodePoint(out, unit);
            }
            return out;
        }

        std::u16string FromCodePoints(const wchar_t* codePoints)
        {
            std::u16string out;
            if (!codePoints)
                return out;
            for (; *codePoints; ++codePoints)
            {
                // Each wchar_t is taken as a whole code point. Where wchar_t has 16 bits, the
                // halves of a surrogate pair pass through unchanged and still form a pair. Values
                // above 0x10FFFF, including negative ones after the cast, become U+FFFD.
                const auto code = static_cast<uint32_t>(*codePoints);
                AppendCodePoint(out, code <= 0x10FFFF ? code : 0xFFFD);
            }
            return out;
        }

        // ASCII text as units.
        std::u16string Widen(const std::string& ascii)
        {
            // Converts char by char without decoding. Where char is signed, a byte above 0x7F
            // would turn into a unit such as 0xFFE9, so UTF-8 must go through DecodeUtf8 instead.
            return std::u16string(ascii.begin(), ascii.end());
        }

        // An array is read as a list of unit values, so [72, 105] gives "Hi". Other values are
        // turned into a String first and decoded as UTF-8, which raises when the bytes are
        // malformed.
        std::u16string JsonUnits(const nlohmann::json& value)
        {
            if (!value.is_array())
                return DecodeUtf8(String(value));
            std::u16string out;
            for (const auto& element : value)
            {
                // The library keeps signed and unsigned integers apart, so a non-negative number
                // stored as signed has to be let in separately.
                const bool unsignedCode =
                    element.is_number_unsigned() || (element.is_number_integer() && element.get<int64_t>() >= 0);
                // One unsuitable element empties the whole result: [72, -1] gives no text, not
                // "H".
                if (!unsignedCode)
                    return {};
                // Only the low 16 bits count: 65601, which is 0x10041, becomes 'A'.
                out.push_back(static_cast<char16_t>(element.get<uint64_t>() & 0xFFFF));
            }
            return out;
        }

        bool IsWideSpace(char16_t unit)
        {
            // The answer follows the current C locale.
            return std::iswspace(static_cast<wint_t>(unit)) != 0;
        }
    }

    WString::WString(const std::string& utf8) : std::u16string(DecodeUtf8(utf8)) {}

    // For input that may be damaged: unlike the constructor, it does not raise on malformed bytes
    // but keeps the text around them.
    WString WString::FromUtf8Lossy(const std::string& utf8)
    {
        std::u16string units;
        AppendUtf8(units, utf8.data(), utf8.size(), Malformed::Replace);
        return WString(std::move(units));
    }
    WString::WString(const char* utf8) : std::u16string(DecodeUtf8(utf8)) {}
    WString::WString(const std::u16string& units) : std::u16string(units) {}
    WString::WString(std::u16string&& units) noexcept : std::u16string(std::move(units)) {}
    // Null becomes empty text, since the base class constructor must not be given a null pointer.
    WString::WString(const char16_t* units) : std::u16string(units ? units : u"") {}
    WString::WString(const wchar_t* codePoints) : std::u16string(FromCodePoints(codePoints)) {}
    WString::WString(const nlohmann::json& value) : std::u16string(JsonUnits(value)) {}

    // A char is a character, taken by its byte value. The inner cast prevents sign extension, so
    // byte 0xE9 becomes U+00E9 and not 0xFFE9.
    WString::WString(char c) : std::u16string(1, static_cast<char16_t>(static_cast<unsigned char>(c))) {}
    // An unsigned char is treated as a number and formatted, unlike the plain char above.
    WString::WString(unsigned char c) : std::u16string(Widen(TextAlgorithms::FormatInteger(unsigned(c)))) {}
    WString::WString(short value) : std::u16string(Widen(TextAlgorithms::FormatInteger(value))) {}
    WString::WString(unsigned short value) : std::u16string(Widen(TextAlgorithms::FormatInteger(value))) {}
    WString::WString(int value) : std::u16string(Widen(TextAlgorithms::FormatInteger(value))) {}
    WString::WString(unsigned int value) : std::u16string(Widen(TextAlgorithms::FormatInteger(value))) {}
    WString::WString(long value) : std::u16string(Widen(TextAlgorithms::FormatInteger(value))) {}
    WString::WString(unsigned long value) : std::u16string(Widen(TextAlgorithms::FormatInteger(value))) {}
    WString::WString(long long value) : std::u16string(Widen(TextAlgorithms::FormatInteger(value))) {}
    WString::WString(unsigned long long value) : std::u16string(Widen(TextAlgorithms::FormatInteger(value))) {}
    WString::WString(float value) : std::u16string(Widen(TextAlgorithms::FormatFloat(value))) {}
    WString::WString(double value) : std::u16string(Widen(TextAlgorithms::FormatFloat(value))) {}
    WString::WString(bool value) : std::u16string(Widen(TextAlgorithms::FormatBool(value))) {}

    WString& WString::operator=(const std::string& utf8)
    {
        // The input is decoded completely before the assignment, so a conversion error leaves the
        // old text in place.
        std::u16string::operator=(DecodeUtf8(utf8));
        return *this;
    }

    WString& WString::operator=(const char* utf8)
    {
        std::u16string::operator=(DecodeUtf8(utf8));
        return *this;
    }

    bool WString::operator==(const std::string& utf8) const
    {
        // Compares units after decoding, so malformed UTF-8 raises here instead of comparing
        // unequal.
        return static_cast<const std::u16string&>(*this) == DecodeUtf8(utf8);
    }

    bool WString::operator==(const char* utf8) const
    {
        // Null decodes to empty text and therefore equals an empty string.
        return static_cast<const std::u16string&>(*this) == DecodeUtf8(utf8);
    }

    WString WString::operator+(const WString& other) const
    {
        // The casts select the standard operator for the base strings; without them this operator
        // would call itself without end.
        return WString(static_cast<const std::u16string&>(*this) + static_cast<const std::u16string&>(other));
    }

    WString WString::operator+(const std::string& utf8) const
    {
        std::u16string result(*this);
        // Decodes straight onto the copy, which saves a temporary string for the right-hand side.
        AppendUtf8(result, utf8.data(), utf8.size());
        return WString(std::move(result));
    }

    WString WString::operator+(const char* utf8) const
    {
        std::u16string result(*this);
        if (utf8)
            AppendUtf8(result, utf8, std::char_traits<char>::length(utf8));
        return WString(std::move(result));
    }

    WString WString::operator+(const char16_t* units) const
    {
        std::u16string result(*this);
        if (units)
            result.append(units);
        return WString(std::move(result));
    }

    WString& WString::operator+=(const WString& other)
    {
        append(other);
        return *this;
    }

    WString& WString::operator+=(const std::string& utf8)
    {
        AppendUtf8(*this, utf8.data(), utf8.size());
        return *this;
    }

    WString& WString::operator+=(const char* utf8)
    {
        if (utf8)
            AppendUtf8(*this, utf8, std::char_traits<char>::length(utf8));
        return *this;
    }

    // A free function, because the member operators need a WString on the left.
    WString operator+(const std::string& utf8, const WString& text)
    {
        std::u16string result = DecodeUtf8(utf8);
        result.append(text);
        return WString(std::move(result));
    }

    int WString::GetSize() const
    {
        return static_cast<int>(size());
    }

    int WString::Find(const WString& sub) const
    {
        return TextAlgorithms::Find<char16_t>(*this, sub);
    }

    bool WString::StartsWith(const WString& prefix) const
    {
        return TextAlgorithms::StartsWith<char16_t>(*this, prefix);
    }

    WString WString::Left(int n) const
    {
        return TextAlgorithms::Left<char16_t>(*this, n);
    }

    WString WString::Right(int n) const
    {
        return TextAlgorithms::Right<char16_t>(*this, n);
    }

    WString WString::Mid(int pos, int count) const
    {
        return TextAlgorithms::Mid<char16_t>(*this, pos, count);
    }

    WString WString::Lower() const
    {
        return TextAlgorithms::MapUnits<char16_t>(*this, TextAlgorithms::AsciiLower<char16_t>);
    }

    WString WString::Upper() const
    {
        return TextAlgorithms::MapUnits<char16_t>(*this, TextAlgorithms::AsciiUpper<char16_t>);
    }

    WString WString::Trim() const
    {
        // Whitespace is whatever IsWideSpace accepts, so it can go beyond the ASCII blanks.
        return TextAlgorithms::Trim<char16_t>(*this, IsWideSpace);
    }

    WString WString::Replace(const WString& find, const WString& replacement) const
    {
        return TextAlgorithms::Replace<char16_t>(*this, find, replacement);
    }

    std::vector<WString> WString::Split(const WString& separator) const
    {
        return TextAlgorithms::Split<WString, char16_t>(*this, separator);
    }

    bool WString::Match(const WString& other) const
    {
        // Either side may be the pattern. The one holding a '*' is passed first, and other takes
        // precedence when both do. Without a '*' in other, this text goes first.
        if (other.find(u'*') != npos)
            return TextAlgorithms::WildcardMatch<char16_t>(other, *this);
        return TextAlgorithms::WildcardMatch<char16_t>(*this, other);
    }

    int WString::ToInt() const
    {
        // Goes through the byte form, so a unit above 0xFF, such as a full-width digit, reaches
        // the parser as '?'.
        return ToAnsiString().ToInt();
    }

    double WString::ToFloat() const
    {
        return ToAnsiString().ToFloat();
    }

    String WString::ToAnsiString() const
    {
        // One byte per unit, filled with '?' beforehand, so only units up to 0xFF need writing.
        // U+00E9 followed by U+20AC gives byte E9 and '?'; a surrogate pair gives two question
        // marks.
        std::string bytes(size(), '?');
        for (std::size_t i = 0; i < size(); ++i)
        {
            if ((*this)[i] <= 0xFF)
                bytes[i] = static_cast<char>((*this)[i]);
        }
        return String(std::move(bytes));
    }

    String WString::ToUtf8String() const
    {
        // Keeps what ToAnsiString would lose, lone surrogates included; the decoder accepts those
        // again.
        return String(EncodeUtf8(*this));
    }

    WString WChr(int code)
    {
        // Produces exactly one unit from the low 16 bits and never a surrogate pair: 0x1F600 gives
        // the unit 0xF600.
        return WString(std::u16string(1, static_cast<char16_t>(code & 0xFFFF)));
    }

    char16_t WAsc(const WString& text)
    {
        // Returns the first unit, which is only the high half when the text starts with a
        // surrogate pair. Empty text gives 0, the same as text starting with a null unit.
        return text.empty() ? u'\0' : text.front();
    }
}
