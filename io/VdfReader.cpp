/*
 * Parses text of nested keys and values into a tree of VdfNode. ParseVdf drives ReadMembers, which
 * pulls tokens one at a time, pairs each key with a text value or a braced object and calls itself
 * for the latter. A token out of place makes the whole parse fail, so callers get a full tree or
 * nothing. Find and Attribute search one level of that tree, and LoadVdfRoot gives the first
 * object in a file.
 */
#include "io/VdfReader.h"

#include "core/FileQueries.h"

#include <cctype>

namespace Vornek::Core
{
    namespace
    {
        // Bounds the recursion of ReadMembers, so that deeply nested text fails instead of
        // exhausting the stack. The root is depth 0, so objects may nest 64 levels below it.
        constexpr int maximumDepth = 64;

        bool SameName(const std::string& a, const std::string& b, bool ignoreCase)
        {
            if (!ignoreCase)
                return a == b;
            if (a.size() != b.size())
                return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                    return false;
            return true;
        }

        enum class TokenKind
        {
            End,
            Text,
            Open,
            Close,
            Error,
        };

        struct Token
        {
            TokenKind kind = TokenKind::End;
            std::string text;
        };

        // Cuts the text into tokens, skipping space, // comments and bracketed conditions. It
        // keeps a reference, so the string must outlive it.
        class Tokenizer
        {
        public:
            explicit Tokenizer(const std::string& text) : text(text) {}

            Token Next()
            {
                for (;;)
                {
                    SkipSpace();
                    if (at >= text.size())
                        return {};
                    if (text.compare(at, 2, "//") == 0)
                        SkipLine();
                    else if (text[at] == '[')
                        SkipCondition();
                    else
                        break;
                }
                const char c = text[at];
                if (c == '{' || c == '}')
                {
                    ++at;
                    return {c == '{' ? TokenKind::Open : TokenKind::Close, {}};
                }
                return c == '"' ? Quoted() : Bare();
            }

        private:
            void SkipSpace()
            {
                while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
                    ++at;
            }

            void SkipLine()
            {
                while (at < text.size() && text[at] != '\n')
                    ++at;
            }

            void SkipCondition()
            {
                // The condition is not evaluated: a member marked [$X] is kept like one without
                // it. An unclosed bracket ends at the line break instead of swallowing later
                // lines.
                while (at < text.size() && text[at] != ']' && text[at] != '\n')
                    ++at;
                if (at < text.size() && text[at] == ']')
                    ++at;
            }

            Token Quoted()
            {
                std::string value;
                for (++at; at < text.size(); ++at)
                {
                    char c = text[at];
                    if (c == '"')
                    {
                        ++at;
                        return {TokenKind::Text, value};
                    }
                    if (c == '\\' && at + 1 < text.size())
                    {
                        const char next = text[++at];
                        c = next == 'n' ? '\n' : next == 't' ? '\t' : next;
                        if (next != 'n' && next != 't' && next != '\\' && next != '"')
                            value += '\\';
                    }
                    value += c;
                }
                // The closing quote is missing; ReadMembers turns this into a failed parse.
                return {TokenKind::Error, {}};
            }

            Token Bare()
            {
                // Next has ruled out space, braces and quotes at this place, so the token has at
                // least one character. A [ or // inside it does not end it: a//b is one text.
                const std::size_t start = at;
                while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])) && text[at] != '{' &&
                       text[at] != '}' && text[at] != '"')
                    ++at;
                return {TokenKind::Text, text.substr(start, at - start)};
            }

            const std::string& text;
            std::size_t at = 0;
        };

        // Reads members into `object` until its closing brace (or the end of the text at the top level).
        bool ReadMembers(Tokenizer& tokens, VdfNode& object, int depth, bool topLevel)
        {
            if (depth > maximumDepth)
                return false;
            for (;;)
            {
                const Token key = tokens.Next();
                // The end of the text is valid only outside braces, and a closing brace only
                // inside them.
                if (key.kind == TokenKind::End)
                    return topLevel;
                if (key.kind == TokenKind::Close)
                    return !topLevel;
                if (key.kind != TokenKind::Text)
                    return false;
                VdfNode member;
                member.name = key.text;
                const Token value = tokens.Next();
                if (value.kind == TokenKind::Text)
                    member.value = value.text;
                else if (value.kind == TokenKind::Open)
                {
                    member.isObject = true;
                    if (!ReadMembers(tokens, member, depth + 1, false))
                        return false;
                }
                else
                    return false;
                // Repeated keys are kept side by side, in the order of the text.
                object.children.push_back(std::move(member));
            }
        }
    }

    // The first match wins, object or value. The pointer leads into children and is valid only
    // while that vector is left unchanged.
    const VdfNode* VdfNode::Find(const std::string& key, bool ignoreCase) const
    {
        for (const VdfNode& child : children)
            if (SameName(child.name, key, ignoreCase))
                return &child;
        return nullptr;
    }

    std::optional<std::string> VdfNode::Attribute(const std::string& key, bool ignoreCase) const
    {
        // Objects of the same name are passed over. An empty value still gives a string, unlike a
        // missing key.
        for (const VdfNode& child : children)
            if (!child.isObject && SameName(child.name, key, ignoreCase))
                return child.value;
        return std::nullopt;
    }

    std::optional<VdfNode> ParseVdf(const std::string& text)
    {
        Tokenizer tokens(text);
        VdfNode root;
        root.isObject = true;
        if (!ReadMembers(tokens, root, 0, true))
            return std::nullopt;
        return root;
    }

    std::optional<VdfNode> LoadVdfRoot(const WString& path)
    {
        if (FileType(path, false) != 1)
            return std::nullopt;
        auto parsed = ParseVdf(LoadString(path));
        if (!parsed)
            return std::nullopt;
        // Top-level values are skipped: from a 1 b { c 2 } the node b is returned, holding c.
        for (VdfNode& member : parsed->children)
            if (member.isObject)
                return std::move(member);
        return std::nullopt;
    }
}
