/*
 * Parses short VDF texts and checks the resulting tree of named nodes, then checks that broken
 * text gives no tree at all. Values are looked up with Attribute and nested objects with Find.
 */
#include "io/VdfReader.h"

#include <gtest/gtest.h>

using namespace Vornek::Core;

TEST(VdfReader, ReadsNestedObjectsAttributesCommentsAndEscapes)
{
    const auto root = ParseVdf("// written by Steam\n"
                               "\"libraryfolders\"\n{\n"
                               "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/u/Steam\"\n"
                               "\t\t\"apps\" { \"2310\" \"123\" }\n\t}\n"
                               "\tbare value [$LINUX]\n"
                               "\t\"quoted\" \"a \\\"b\\\" c\\\\d\\ne\\qf\"\n"
                               "}\n\"second\" { }\n");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children.size(), 2u);
    const VdfNode& folders = root->children[0];
    EXPECT_EQ(folders.name, "libraryfolders");
    EXPECT_TRUE(folders.isObject);
    ASSERT_EQ(folders.children.size(), 3u);
    EXPECT_EQ(folders.children[0].Attribute("path"), "/home/u/Steam");
    // Names match by exact case unless the second argument is true.
    EXPECT_EQ(folders.children[0].Attribute("PATH"), std::nullopt);
    EXPECT_EQ(folders.children[0].Attribute("PATH", true), "/home/u/Steam");
    // "apps" is an object, so it has no value to return.
    EXPECT_EQ(folders.children[0].Attribute("apps"), std::nullopt);
    ASSERT_TRUE(folders.children[0].Find("apps"));
    EXPECT_EQ(folders.children[0].Find("apps")->Attribute("2310"), "123");
    EXPECT_EQ(folders.Attribute("bare"), "value");
    // An unknown escape such as \q keeps its backslash.
    EXPECT_EQ(folders.Attribute("quoted"), "a \"b\" c\\d\ne\\qf");
    EXPECT_TRUE(root->children[1].isObject);
    EXPECT_TRUE(root->children[1].children.empty());
}

TEST(VdfReader, MalformedTextGivesNothing)
{
    for (const char* text : {"\"a\" {", "\"a\" { \"b\" }", "\"a\" \"unclosed", "}", "\"a\" { } }", "\"key\""})
        EXPECT_FALSE(ParseVdf(text)) << text;
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "\"k\" { ";
    // Every brace is closed, so only the nesting of 100 levels can get this text refused.
    for (int i = 0; i < 100; ++i)
        deep += "} ";
    EXPECT_FALSE(ParseVdf(deep));
    // Empty text is valid and gives a root.
    EXPECT_TRUE(ParseVdf(""));
}
