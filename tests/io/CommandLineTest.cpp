/*
 * Runs SplitCommandLine over a table of lines and compares the arguments, covering blanks, quotes,
 * backslashes, shell characters and UTF-8 text.
 */
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Vornek::Platform::SplitCommandLine;
using Arguments = std::vector<std::string>;

TEST(CommandLine, SplitsByTheQuotingRulesOfAWindowsProgram)
{
    struct Case
    {
        std::string line;
        Arguments arguments;
    };
    // Backslashes are special just before a quote: each pair yields one, and an odd one makes the
    // quote literal. Three and a quote thus give one backslash and a quote, while two let the
    // quote open or close.
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead  trail  ", {"lead", "trail"}},
        {R"("a b" c)", {"a b", "c"}},
        {R"(x"y z"w)", {"xy zw"}},
        {R"("")", {""}},
        {R"(a "" b)", {"a", "", "b"}},
        {R"(\\server\share)", {R"(\\server\share)"}},
        {R"(a\\b c\d)", {R"(a\\b)", R"(c\d)"}},
        {R"(\")", {"\""}},
        {R"(\\")", {"\\"}},
        {R"(\\\"a)", {R"(\"a)"}},
        {R"("a\\" b)", {R"(a\)", "b"}},
        {R"("say ""hi""")", {R"(say "hi")"}},
        {R"("unterminated quote)", {"unterminated quote"}},
        {"; rm -rf / $(x) `y` |z", {";", "rm", "-rf", "/", "$(x)", "`y`", "|z"}},
        {"caf\xC3\xA9 \"\xE2\x82\xAC 1\"", {"caf\xC3\xA9", "\xE2\x82\xAC 1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.line;
}
