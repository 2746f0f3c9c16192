#pragma once

// The text operations that narrow and wide text share, written once over the character type.
// Only String.cpp and WString.cpp include this.

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace Vornek::TextAlgorithms
{
    template <typename C>
    using Text = std::basic_string<C>;

    template <typename C>
    Text<C> Left(const Text<C>& text, int n)
    {
        if (n <= 0)
            return {};
        return text.substr(0, static_cast<std::size_t>(n));
    }

    template <typename C>
    Text<C> Right(const Text<C>& text, int n)
    {
        if (n <= 0)
            return {};
        const std::size_t count = std::min(text.size(), static_cast<std::size_t>(n));
        return text.substr(text.size() - count);
    }

    // The part of [pos, pos + count) that lies inside the text. A negative position cuts the window short
    // rather than moving it.
    template <typename C>
    Text<C> Mid(const Text<C>& text, int pos, int count)
    {
        int64_t begin = pos;
        int64_t end = static_cast<int64_t>(pos) + count;
        begin = std::max<int64_t>(begin, 0);
        end = std::min<int64_t>(end, static_cast<int64_t>(text.size()));
        if (end <= begin)
            return {};
        return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
    }

    template <typename C>
    int Find(const Text<C>& text, const Text<C>& sub)
    {
        const std::size_t at = text.find(sub);
        if (at == Text<C>::npos || at > static_cast<std::size_t>(INT_MAX))
            return -1;
        return static_cast<int>(at);
    }

    template <typename C>
    bool StartsWith(const Text<C>& text, const Text<C>& prefix)
    {
        return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
    }

    template <typename C>
    Text<C> Replace(const Text<C>& text, const Text<C>& find, const Text<C>& replacement)
    {
        if (find.empty() || find == replacement)
            return text;
        Text<C> result;
        result.reserve(text.size());
        std::size_t from = 0;
        for (std::size_t at = text.find(find); at != Text<C>::npos; at = text.find(find, from))
        {
            result.append(text, from, at - from);
            result.append(replacement);
            from = at + find.size();
        }
        result.append(text, from, Text<C>::npos);
        return result;
    }

    template <typename C>
    bool IsSplitBlank(C c)
    {
        return c == C(' ') || c == C('\t');
    }

    // Runs of spaces and tabs become one space.
    template <typename C>
    Text<C> CollapseBlanks(const Text<C>& text)
    {
        Text<C> result;
        result.reserve(text.size());
        for (const C c : text)
        {
            if (!IsSplitBlank(c))
                result.push_back(c);
            else if (result.empty() || result.back() != C(' '))
                result.push_back(C(' '));
        }
        return result;
    }

    template <typename Piece, typename C>
    std::vector<Piece> Split(const Text<C>& original, const Text<C>& separator)
    {
        const bool blanks = separator.empty();
        const Text<C> text = blanks ? CollapseBlanks(original) : original;
        const Text<C> stop = blanks ? Text<C>(1, C(' ')) : separator;

        std::vector<Piece> pieces;
        std::size_t from = 0;
        while (from < text.size())
        {
            const std::size_t at = text.find(stop, from);
            if (at == Text<C>::npos)
            {
                pieces.emplace_back(text.substr(from));
                break;
            }
            pieces.emplace_back(text.substr(from, at - from));
            from = at + stop.size();
        }
        return pieces;
    }

    // Wildcard matching: "*" matches any run of units (the empty run included), "?" any single unit; every other
    // unit matches itself. Once the text is used up, only a single last "*" may remain of the pattern: "**" and
    // "*x*" do not match the empty text. Iterative, with one backtrack point at the latest "*", so time stays
    // within pattern length × text length and the stack does not grow.
    template <typename C>
    bool WildcardMatch(const Text<C>& pattern, const Text<C>& text)
    {
        std::size_t p = 0;
        std::size_t t = 0;
        std::size_t starAt = Text<C>::npos;
        std::size_t starText = 0;
        while (t < text.size())
        {
            if (p < pattern.size() && pattern[p] == C('*'))
            {
                starAt = p++;
                starText = t;
            }
            else if (p < pattern.size() && (pattern[p] == C('?') || pattern[p] == text[t]))
            {
                ++p;
                ++t;
            }
            else if (starAt != Text<C>::npos)
            {
                p = starAt + 1;
                t = ++starText;
            }
            else
                return false;
        }
        if (p + 1 == pattern.size() && pattern[p] == C('*'))
            ++p;
        return p == pattern.size();
    }

    template <typename C>
    C AsciiLower(C c)
    {
        return (c >= C('A') && c <= C('Z')) ? C(c - C('A') + C('a')) : c;
    }

    template <typename C>
    C AsciiUpper(C c)
    {
        return (c >= C('a') && c <= C('z')) ? C(c - C('a') + C('A')) : c;
    }

    template <typename C, typename Map>
    Text<C> MapUnits(const Text<C>& text, Map map)
    {
        Text<C> result(text);
        for (C& c : result)
            c = map(c);
        return result;
    }

    template <typename C, typename IsSpace>
    Text<C> Trim(const Text<C>& text, IsSpace isSpace)
    {
        std::size_t begin = 0;
        std::size_t end = text.size();
        while (begin < end && isSpace(text[begin]))
            ++begin;
        while (end > begin && isSpace(text[end - 1]))
            --end;
        return text.substr(begin, end - begin);
    }

    // Decimal text of an integer, as a default-configured stream writes it.
    template <typename Integer>
    std::string FormatInteger(Integer value)
    {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof(digits), value);
        return std::string(digits, result.ptr);
    }

    // General format with six significant digits ("0.1", "1234.57", "1.23457e+06", "1e-07"), as a
    // default-configured stream writes a floating-point number; independent of the process locale.
    inline std::string FormatFloat(double value)
    {
        char digits[32];
        const auto result = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, 6);
        return std::string(digits, result.ptr);
    }

    inline std::string FormatFloat(float value)
    {
        char digits[32];
        const auto result = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, 6);
        return std::string(digits, result.ptr);
    }

    inline const char* FormatBool(bool value)
    {
        return value ? "True" : "False";
    }
}
