/*
 * Cuts up paths, searches and rewrites strings, converts between UTF-8 and UTF-16 and rounds
 * numbers, all as free functions that share no state and need no order of calls. Where a function
 * exists for narrow and wide text, both overloads hand over to one template in the unnamed
 * namespace, so a change there reaches both. The conversions go through code points: ToUtf8 joins
 * surrogate pairs and writes with AppendUtf8, while ToWString reads with DecodeUtf8 and writes
 * with AppendUtf16. Malformed text is replaced and the conversion goes on.
 */
#include "assets/PluginSDK/Utilities.h"

#include <cctype>
#include <cmath>
#include <sstream>

namespace PluginSDK
{
    namespace
    {
        // Cuts after the last dot, then turns the piece down if it holds a "/": "dir.v1/file"
        // first yields "v1/file" and so ends up empty.
        template <typename Text>
        Text ExtensionOf(const Text& path)
        {
            // The dot is built in the text's own character type, which lets one template serve
            // char and char16_t.
            const auto dot = path.rfind(typename Text::value_type('.'));
            if (dot == Text::npos)
                return {};
            Text extension = path.substr(dot + 1);
            if (extension.find(typename Text::value_type('/')) != Text::npos)
                return {};
            return extension;
        }

        template <typename Text>
        Text LeftOf(const Text& text, int n)
        {
            // The sign is tested before the cast, because a negative n turned into std::size_t
            // would be a huge count and return the whole text.
            if (n <= 0 || text.empty())
                return {};
            return text.substr(0, std::min<std::size_t>(static_cast<std::size_t>(n), text.size()));
        }

        template <typename Text>
        Text RightOf(const Text& text, int n)
        {
            if (n <= 0 || text.empty())
                return {};
            // Limiting count to the length keeps the subtraction below from wrapping: for "abc"
            // and n = 5 the count is 3 and the start 0.
            const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), text.size());
            return text.substr(text.size() - count);
        }

        // Takes its argument by value and edits that copy. The comparison is plain ASCII without a
        // locale, so the bytes of longer UTF-8 sequences pass through.
        template <typename Text>
        Text LowerOf(Text text)
        {
            for (auto& c : text)
            {
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<typename Text::value_type>(c - 'A' + 'a');
            }
            return text;
        }

        template <typename Text>
        Text ReplaceIn(const Text& text, const Text& search, const Text& replacement)
        {
            // An empty search would match at from again and again without moving it, and the loop
            // below would never end.
            if (search.empty())
                return text;
            Text result;
            std::size_t from = 0;
            for (std::size_t at = text.find(search); at != Text::npos; at = text.find(search, from))
            {
                // Copies the text between the previous match and this one. Since from jumps past
                // each match, overlapping matches count once: replacing "aa" by "b" in "aaa" gives
                // "ba".
                result.append(text, from, at - from);
                result += replacement;
                from = at + search.size();
            }
            result.append(text, from, Text::npos);
            return result;
        }

        // Tabs become spaces and every run of spaces one space.
        template <typename Text>
        Text SingleSpaced(const Text& text)
        {
            using C = typename Text::value_type;
            Text result;
            for (C c : text)
            {
                if (c == C('\t'))
                    c = C(' ');
                // Drops a space only when the last kept character is one too. The empty test
                // guards back(), which needs at least one character, and means that a leading run
                // still leaves one space.
                if (c != C(' ') || result.empty() || result.back() != C(' '))
                    result.push_back(c);
            }
            return result;
        }

        template <typename Text>
        std::vector<Text> SplitAt(const Text& original, const Text& separator)
        {
            using C = typename Text::value_type;
            // Folding the blanks first lets a single space act as the separator. A leading run
            // survives as one space and so yields an empty first piece: " a b" gives "", "a" and
            // "b".
            const Text text = separator.empty() ? SingleSpaced(original) : original;
            const Text stop = separator.empty() ? Text(1, C(' ')) : separator;
            std::vector<Text> pieces;
            std::size_t from = 0;
            // The condition fails once a separator has ended the text, so "a,b," gives two pieces
            // and not three; an empty text gives none.
            while (from < text.size())
            {
                const std::size_t at = text.find(stop, from);
                if (at == Text::npos)
                {
                    pieces.push_back(text.substr(from));
                    break;
                }
                pieces.push_back(text.substr(from, at - from));
                from = at + stop.size();
            }
            return pieces;
        }

        // Picks the shortest form that holds the code and spreads its bits six at a time over the
        // trailing bytes: 0x20AC becomes E2 82 AC. Surrogates and values above 0x10FFFF are not
        // caught here, so callers must pass valid code points.
        void AppendUtf8(std::string& out, uint32_t code)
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

        void AppendUtf16(std::u16string& out, uint32_t code)
        {
            if (code < 0x10000)
            {
                out.push_back(static_cast<char16_t>(code));
                return;
            }
            // What remains has at most 20 bits, ten for each half: 0x1F600 leaves 0xF600, which
            // gives 0xD83D and 0xDE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        }

        constexpr uint32_t ReplacementCharacter = 0xFFFD;

        // The code point of the well-formed UTF-8 sequence at text[i] and its length; length 0 when malformed.
        uint32_t DecodeUtf8(const std::string& text, std::size_t i, std::size_t& length)
        {
            const auto lead = static_cast<unsigned char>(text[i]);
            uint32_t minimum = 0;
            if (lead < 0x80)
                return length = 1, lead;
            // 0xC0 and 0xC1 could begin only overlong forms, and bytes above 0xF4 only values past
            // 0x10FFFF, so both fall to the last branch together with stray continuation bytes.
            if (lead >= 0xC2 && lead <= 0xDF)
                length = 2, minimum = 0x80;
            else if (lead >= 0xE0 && lead <= 0xEF)
                length = 3, minimum = 0x800;
            else if (lead >= 0xF0 && lead <= 0xF4)
                length = 4, minimum = 0x10000;
            else
                return length = 0;
            // A sequence cut off by the end of the text is turned down before its missing bytes
            // are read. i must lie inside the text.
            if (text.size() - i < length)
                return length = 0;
            // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for
            // lengths 2, 3 and 4.
            uint32_t code = lead & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k)
            {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80)
                    return length = 0;
                code = (code << 6) | (next & 0x3F);
            }
            // The lead byte cannot rule out everything: E0 80 80 decodes to 0, below its minimum,
            // and ED A0 80 to the surrogate 0xD800.
            if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return length = 0;
            return code;
        }
    }

    std::u16string ExtractDir(const std::u16string& path)
    {
        const auto slash = path.rfind(u'/');
        return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
    }

    std::string ExtractExt(const std::string& path)
    {
        return ExtensionOf(path);
    }

    std::u16string ExtractExt(const std::u16string& path)
    {
        return ExtensionOf(path);
    }

    std::u16string StripDir(const std::u16string& path)
    {
        const std::u16string forward = Replace(path, u"\\", u"/");
        const auto slash = forward.rfind(u'/');
        return slash == std::u16string::npos ? forward : forward.substr(slash + 1);
    }

    std::u16string StripExt(const std::u16string& path)
    {
        const auto dot = path.rfind(u'.');
        if (dot == std::u16string::npos)
            return path;
        // A dot before the last separator belongs to a folder name: in "a.b/c" the dot is at 1 and
        // the separator at 3, so nothing is cut.
        const auto separator = path.find_last_of(u"/\\");
        if (separator != std::u16string::npos && separator > dot)
            return path;
        return path.substr(0, dot);
    }

    std::u16string StripAll(const std::u16string& path)
    {
        return StripExt(StripDir(path));
    }

    int32_t Find(const std::string& text, const std::string& search)
    {
        // An empty search is found at 0, not reported as absent.
        const auto at = text.find(search);
        return at == std::string::npos ? -1 : static_cast<int32_t>(at);
    }

    std::string Left(const std::string& text, int n)
    {
        return LeftOf(text, n);
    }

    std::u16string Left(const std::u16string& text, int n)
    {
        return LeftOf(text, n);
    }

    std::string Right(const std::string& text, int n)
    {
        return RightOf(text, n);
    }

    std::u16string Right(const std::u16string& text, int n)
    {
        return RightOf(text, n);
    }

    std::string Lower(const std::string& text)
    {
        return LowerOf(text);
    }

    std::u16string Lower(const std::u16string& text)
    {
        return LowerOf(text);
    }

    std::string Replace(const std::string& text, const std::string& search, const std::string& replacement)
    {
        return ReplaceIn(text, search, replacement);
    }

    std::u16string Replace(const std::u16string& text, const std::u16string& search,
        const std::u16string& replacement)
    {
        return ReplaceIn(text, search, replacement);
    }

    std::vector<std::string> Split(const std::string& text, const std::string& separator)
    {
        return SplitAt(text, separator);
    }

    std::vector<std::u16string> Split(const std::u16string& text, const std::u16string& separator)
    {
        return SplitAt(text, separator);
    }

    std::string Trim(const std::string& text)
    {
        const auto blank = [](char c) {
            // std::isspace takes only unsigned char values and EOF, so a negative char has to be
            // converted first.
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x80 && std::isspace(byte);
        };
        std::size_t first = 0;
        std::size_t last = text.size();
        while (first < last && blank(text[first]))
            ++first;
        // last never passes first, so a text of nothing but blanks ends as an empty piece.
        while (last > first && blank(text[last - 1]))
            --last;
        return text.substr(first, last - first);
    }

    std::string String(int32_t value)
    {
        return std::to_string(value);
    }

    std::string String(float value)
    {
        std::ostringstream stream;
        stream << value;
        std::string text = stream.str();
        if (text.find('.') == std::string::npos)
            text += ".0";
        return text;
    }

    std::string ToUtf8(const std::u16string& text)
    {
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            const uint32_t unit = text[i];
            const bool high = unit >= 0xD800 && unit <= 0xDBFF;
            const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
            // The bound is tested before text[i + 1] is read, so a high surrogate at the very end
            // counts as a lone one.
            if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            {
                // Joins ten bits from each half: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
                // 0x1F600. The extra step of i skips the low half, which is now used up.
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
                ++i;
            }
            else
                AppendUtf8(out, high || low ? ReplacementCharacter : unit);
        }
        return out;
    }

    std::u16string ToWString(const std::string& text)
    {
        std::u16string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size();)
        {
            std::size_t length = 0;
            const uint32_t code = DecodeUtf8(text, i, length);
            if (length == 0)
            {
                // Moving on by one byte lets decoding resume at the next valid lead byte. E2 82
                // followed by "A" therefore gives two replacement characters and then the "A".
                AppendUtf16(out, ReplacementCharacter);
                ++i;
                continue;
            }
            if (code == 0)
                break;
            AppendUtf16(out, code);
            i += length;
        }
        return out;
    }

    int32_t Round(float x)
    {
        return static_cast<int32_t>(std::round(x));
    }

    int32_t Pow2(int32_t x)
    {
        if (x <= 0)
            return 0;
        // Rounds the exponent and not the value: log2 of 5 is about 2.32 and gives 2 to the power
        // of 2, log2 of 6 is about 2.58 and gives 2 to the power of 3.
        return static_cast<int32_t>(std::pow(2.0f, static_cast<float>(Round(std::log2(static_cast<float>(x))))));
    }
}
