/*
 * Runs the JSON load, parse and save functions on real files in a temporary folder and compares
 * the values and exact bytes that come back. Loading has three outcomes: a value, false for text
 * that does not begin like JSON, and null for a missing or broken file. Saving returns false when
 * the target cannot be opened or written, but raises when the value itself cannot become text. The
 * table functions are tested beside the JSON ones, and the last test builds a table from program
 * arguments.
 */
#include "core/FileQueries.h"
#include "core/JsonFiles.h"
#include "core/Stream.h"
#include "tests/core/FakeFileSources.h"
#include "tests/core/FileTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

using namespace Vornek;
using Testing::FileSystemTest;

namespace
{
    class JsonFileTest : public FileSystemTest
    {
    };
}

// The first character after white space decides: anything but an opening bracket gives false, so
// "hello" and an empty file are not JSON. Once a bracket is seen, a parse error gives null, the
// same answer as for a missing file.
TEST_F(JsonFileTest, LoadJsonTellsMissingAndBrokenFromNotJson)
{
    const struct
    {
        // A std::string with an explicit length, because one text holds a zero byte: 10 counts the
        // two braces, the zero and the seven letters after it.
        std::string content;
        nlohmann::json expected;
    } cases[] = {
        {"  [1,2]", nlohmann::json::array({1, 2})},
        {"\r\n\t{\"a\": {\"b\": null}}\n", nlohmann::json::parse(R"({"a": {"b": null}})")},
        {"hello", false},
        {"", false},
        {" \t ", false},
        {"\xEF\xBB\xBF{}", false}, // a byte-order mark is not white space
        {"{", nullptr},
        {"{} x", nullptr},                       // trailing text
        {"{\"a\": 1 /* note */}", nullptr},      // no comments
        {std::string("{}\0garbage", 10), nlohmann::json::object()}, // the text ends at a zero byte
        {"[\"\xFF\"]", nullptr},                 // invalid UTF-8
    };
    int index = 0;
    for (const auto& c : cases)
    {
        const std::string name = "case" + std::to_string(index++) + ".json";
        temp.Write(name, c.content);
        const nlohmann::json loaded = LoadJson(WString(name));
        EXPECT_EQ(loaded, c.expected) << name;
        // The library calls an integer and a float of equal value equal, so the type is compared
        // as well.
        EXPECT_EQ(loaded.type(), c.expected.type()) << name;
    }
    EXPECT_TRUE(LoadJson(u"missing.json").is_null());
}

TEST_F(JsonFileTest, LoadJsonReadsOnFromTheStreamPosition)
{
    // After the seek the rest is a blank and the object. A load that rewound would meet "xx" first
    // and answer false.
    auto stream = std::make_shared<Testing::MemoryStream>(std::string("xx {\"k\": 2}", 11));
    stream->Seek(2);
    EXPECT_EQ(LoadJson(stream), nlohmann::json({{"k", 2}}));
}

// Stricter than LoadJson: a valid array gives null, and so does empty text, which LoadJson answers
// with false.
TEST_F(JsonFileTest, ParseJsonTakesOnlyObjects)
{
    EXPECT_EQ(ParseJson("  {\"a\":1}  "), nlohmann::json({{"a", 1}}));
    EXPECT_TRUE(ParseJson("[1]").is_null());
    EXPECT_TRUE(ParseJson("").is_null());
    EXPECT_TRUE(ParseJson("{\"a\":}").is_null());
    EXPECT_TRUE(ParseJson("{} {}").is_null());
}

TEST_F(JsonFileTest, SaveJsonWritesTabIndentedSortedText)
{
    // The keys are given out of order to show the sorting, and {true} makes an array of one
    // element, not a bare boolean.
    const nlohmann::json value = {{"b", 1}, {"a", {true}}, {"text", "h\u00e9"}};
    EXPECT_TRUE(SaveJson(value, u"out.json"));
    EXPECT_EQ(temp.Read("out.json"), "{\n\t\"a\": [\n\t\ttrue\n\t],\n\t\"b\": 1,\n\t\"text\": \"h\xC3\xA9\"\n}");
    EXPECT_EQ(LoadJson(u"out.json"), value);
    EXPECT_FALSE(SaveJson(value, u"missing/out.json"));
    EXPECT_FALSE(SaveJson(value, u"http://host/out.json"));
    EXPECT_FALSE(SaveJson(value, u"/dev/full")); // a write that fails is reported
    EXPECT_FALSE(SaveTable(orvantis::table(value), u"/dev/full"));
}

TEST_F(JsonFileTest, SaveJsonReplacesTheFileOnlyWhenComplete)
{
    temp.Write("settings.json", "{\"old\": true}");
    // 0640 differs from the 0600 of a mkstemp file and the 0644 usual under umask 022, so finding
    // it again below means the mode was carried over.
    chmod(temp.Path("settings.json").c_str(), 0640);
    // Invalid UTF-8 raises before anything is written: the old file stays whole.
    EXPECT_THROW(SaveJson(nlohmann::json({{"bad", "\xFF"}}), u"settings.json"), nlohmann::json::exception);
    EXPECT_EQ(temp.Read("settings.json"), "{\"old\": true}");
    // A new version keeps the old one's permissions and leaves no temporary file behind.
    EXPECT_TRUE(SaveJson(nlohmann::json({{"new", 1}}), u"settings.json"));
    EXPECT_EQ(LoadJson(u"settings.json"), nlohmann::json({{"new", 1}}));
    struct stat status{};
    ASSERT_EQ(stat(temp.Path("settings.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // Counted before the link is made, since the link would be a second entry.
    EXPECT_EQ(LoadDir(Here()).size(), 1u);
    // A link to the settings keeps pointing at them.
    temp.Link("settings.json", "linked.json");
    // Renaming a new file over the link's own name would turn it into a plain file and leave
    // settings.json with the old text.
    EXPECT_TRUE(SaveJson(nlohmann::json({{"via", "link"}}), u"linked.json"));
    EXPECT_TRUE(std::filesystem::is_symlink(temp.Path("linked.json")));
    EXPECT_EQ(LoadJson(u"settings.json"), nlohmann::json({{"via", "link"}}));
}

TEST_F(JsonFileTest, SaveJsonToAStreamWritesWithoutATerminator)
{
    auto stream = WriteFile(u"stream.json");
    ASSERT_TRUE(stream);
    EXPECT_TRUE(SaveJson(nlohmann::json::array({1}), stream));
    // SaveJson leaves the stream open, so the test closes it before reading the file back.
    stream->Close();
    EXPECT_EQ(temp.Read("stream.json"), "[\n\t1\n]");
}

TEST_F(JsonFileTest, TablesFromAndToJsonFiles)
{
    temp.Write("table.json", "{\"name\": \"x\", \"list\": [1, 2.5, false]}");
    orvantis::table table = LoadTable(u"table.json");
    ASSERT_TRUE(table.is_object());
    EXPECT_EQ(std::string(table["name"]), "x");
    EXPECT_EQ(table["list"].size(), 3u);
    temp.Write("five.json", "5");
    // A table file needs an object or array at its root; a lone number gives null, like a missing
    // file.
    EXPECT_TRUE(LoadTable(u"five.json").is_null());
    EXPECT_TRUE(LoadTable(u"missing.json").is_null());
    temp.Write("array.json", "[true]");
    EXPECT_TRUE(LoadTable(u"array.json").is_array());
    // Nesting deeper than a table takes gives a null table, not an exception.
    temp.Write("deep.json", std::string(2000, '[') + std::string(2000, ']'));
    EXPECT_TRUE(LoadTable(u"deep.json").is_null());

    table["added"] = 7;
    EXPECT_TRUE(SaveTable(table, u"saved.json"));
    EXPECT_EQ(LoadJson(u"saved.json")["added"], 7);
    EXPECT_FALSE(SaveTable(table, u"missing/saved.json"));
}

TEST_F(JsonFileTest, SaveTableOfATableThatContainsItselfLeavesTheFile)
{
    temp.Write("loop.json", "{\"kept\": 1}");
    orvantis::table table;
    table["self"] = table; // children are shared: the table now contains itself
    // A cycle has no finite text, so this raises instead of returning false, and it does so before
    // the old file is touched.
    EXPECT_THROW(SaveTable(table, u"loop.json"), std::runtime_error);
    EXPECT_EQ(temp.Read("loop.json"), "{\"kept\": 1}");
    table["self"] = nullptr; // break the cycle, or its children are never freed
}

TEST_F(JsonFileTest, ParseCommandLineReadsPlusAndMinusArguments)
{
    // A plus argument takes the next one as its value, even "-7" or "+5"; a minus argument becomes
    // true; bare words and a lone "-" are ignored. Text turns into an integer when it is in plain
    // decimal form and not too large: "042", "+5", "1.5" and "99999999999" stay strings.
    const char* arguments[] = {"prog", "+width", "800", "-fullscreen", "+title", "My Game", "x", "-",
                               "+neg", "-7", "+lead", "042", "+plus", "+5", "+frac", "1.5", "+big",
                               "99999999999", "+flag", "false", "+width", "1024", "+dangling"};
    const int count = static_cast<int>(std::size(arguments));
    // The cast matches the argument type of main; the literals must not be written to.
    orvantis::table table = ParseCommandLine(count, const_cast<char**>(arguments));
    EXPECT_TRUE(table["width"].is_integer());
    EXPECT_EQ(table["width"].integer, 1024); // later settings replace earlier ones
    EXPECT_TRUE(table["fullscreen"].is_boolean() && table["fullscreen"].boolean);
    EXPECT_EQ(std::string(table["title"]), "My Game");
    EXPECT_EQ(table["neg"].integer, -7);
    EXPECT_TRUE(table["lead"].is_string());
    EXPECT_TRUE(table["plus"].is_string());
    EXPECT_TRUE(table["frac"].is_string());
    EXPECT_TRUE(table["big"].is_string());
    EXPECT_TRUE(table["flag"].is_boolean() && !table["flag"].boolean);
    EXPECT_EQ(table.find("dangling"), table.end());
    // Nine names remain: width counts once though given twice, and dangling has no value to store.
    EXPECT_EQ(table.get_map()->size(), 9u);
}
