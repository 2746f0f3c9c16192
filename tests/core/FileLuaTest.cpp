/*
 * Runs small Lua chunks against the path and file functions bound into a Lua state and compares
 * the string each chunk returns, so results of other types are turned into text inside the chunk.
 * The fixture first lets its base class make a temporary folder the current one and then binds the
 * functions, which is why relative names in the scripts land where temp writes and reads. The last
 * test leaves that state aside and looks at the one the engine creates for itself.
 */
#include "core/Desktop.h"
#include "core/Downloads.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "scripting/LuaState.h"
#include "tests/core/FileTestSupport.h"
#include "tests/support/LuaHarness.h"

#include <gtest/gtest.h>

using namespace Vornek;

namespace
{
    class FileLuaTest : public Testing::FileSystemTest
    {
    protected:
        void SetUp() override
        {
            // A fatal assertion in the base only returns from the base function. This wrapper
            // makes SetUp stop as well, so nothing is bound after a failed setup.
            ASSERT_NO_FATAL_FAILURE(FileSystemTest::SetUp());
            lua.open_libraries();
            Core::BindPathFunctions(&lua);
            Core::BindFileFunctions(&lua);
        }

        // Runs the chunk and returns its first result as a string ("" on a failure, which the test reports).
        std::string Run(const std::string& code)
        {
            const auto result = lua.script(code, "test");
            return result.get<std::string>();
        }

        sol::state lua;
    };
}

TEST_F(FileLuaTest, PathGlobalsAndConstants)
{
    EXPECT_EQ(Run("return tostring(PATH_DESKTOP)..PATH_DOCUMENTS..PATH_PROGRAMDATA"), "012");
    EXPECT_EQ(Run("return GetPath(PATH_PROGRAMDATA)"), temp.Path("special/Data"));
    EXPECT_EQ(Run("return CurrentDir()"), temp.Path());
    // There are two levels of escaping: the C++ literal hands Lua 'a\\b/../c', which Lua reads as
    // a\b/../c. The backslash counts as a separator, so b/.. cancels out and a/c is left.
    EXPECT_EQ(Run("return RealPath('a\\\\b/../c')"), temp.Path("a/c"));
    EXPECT_EQ(Run("return RelativePath(CurrentDir()..'/x/y')"), "x/y");
    // "/Games" is a prefix of the text "/Games2/x" but not a parent folder of it, so the path must
    // come back unchanged.
    EXPECT_EQ(Run("return RelativePath('/Games2/x', '/Games')"), "/Games2/x");
    EXPECT_EQ(Run("return ExtractDir('/a/b.c')..'|'..ExtractExt('/a/b.c')..'|'..StripDir('/a/b.c')"
                  "..'|'..StripExt('/a/b.c')..'|'..StripAll('/a/b.c')"),
              "/a|c|b.c|/a/b|b");
    EXPECT_EQ(Run("return StripDir(AppPath())"), "core_tests");
    EXPECT_EQ(Run("return AppDir() == ExtractDir(AppPath()) and 'same' or 'different'"), "same");
}

TEST_F(FileLuaTest, QueriesSeeFoldersFilesAndContents)
{
    temp.Write("list/b.txt", "bee");
    temp.Write("list/A.txt", "a");
    EXPECT_EQ(Run("local t = LoadDir('list') return #t..':'..t[1]..','..t[2]"), "2:A.txt,b.txt");
    // One digit per call: 2 for the folder, 1 for the file, 0 for the missing name, and 2 again
    // because a folder on disk is still seen with false as second argument.
    EXPECT_EQ(Run("return FileType('list')..FileType('list/b.txt')..FileType('missing')..FileType('list', false)"),
              "2102");
    EXPECT_EQ(Run("return tostring(FileSize('list/b.txt'))"), "3");
    EXPECT_EQ(Run("return LoadString('list/b.txt')"), "bee");
    EXPECT_EQ(Run("return type(ReadFile('list/b.txt')) .. type(ReadFile('missing'))"), "userdatanil");
    EXPECT_GT(std::stoll(Run("return tostring(FileTime('list/b.txt'))")), 0);
    EXPECT_EQ(Run("return CasedPath('LIST/a.TXT')"), "list/A.txt");
}

TEST_F(FileLuaTest, CopyRenameAndCreateChangeTheDisk)
{
    temp.Write("list/b.txt", "bee");
    // The first call fails because x/y is missing. The second creates the whole chain, and the
    // copy below needs the folder x from it.
    EXPECT_EQ(Run("return tostring(CreateDir('x/y/z')) .. tostring(CreateDir('x/y/z', true))"), "falsetrue");
    EXPECT_EQ(Run("return tostring(CopyFile('list/b.txt', 'x/copy.txt'))"), "true");
    EXPECT_EQ(temp.Read("x/copy.txt"), "bee");
    EXPECT_EQ(Run("return tostring(RenameFile('x/copy.txt', 'x/renamed.txt'))"), "true");
    EXPECT_EQ(temp.Read("x/renamed.txt"), "bee");
    EXPECT_EQ(Run("return tostring(CreateFile('new.txt')) .. tostring(DeleteFile('new.txt'))"), "truetrue");
    EXPECT_FALSE(temp.Exists("new.txt"));
}

TEST_F(FileLuaTest, DeleteDirNeedsRecursionForAFullFolder)
{
    temp.Write("x/y/z/file.txt", "z");
    EXPECT_EQ(Run("return tostring(DeleteDir('x')) .. tostring(DeleteDir('x', true))"), "falsetrue");
    EXPECT_FALSE(temp.Exists("x"));
}

TEST_F(FileLuaTest, HiddenFilesCanBeHiddenAndShown)
{
    temp.Write("list/b.txt", "bee");
    EXPECT_EQ(Run("return tostring(HideFile('list/b.txt')) .. tostring(FileHidden('list/b.txt'))"
                  " .. tostring(ShowFile('list/b.txt')) .. tostring(FileHidden('list/b.txt'))"),
              "truetruetruefalse");
}

TEST_F(FileLuaTest, BadArgumentsAreScriptErrors)
{
    EXPECT_NE(Testing::LuaErrorOf(lua, "FileType(nil)", "test"), "");
    // Lua turns the escapes into the bytes 255 and 254, which never occur in UTF-8, so the call
    // fails on converting its argument.
    EXPECT_NE(Testing::LuaErrorOf(lua, "FileType('\\255\\254')", "test").find("bad conversion"), std::string::npos);
    EXPECT_NE(Testing::LuaErrorOf(lua, "CopyFile('only one')", "test"), "");
}

TEST_F(FileLuaTest, TheEngineStatePublishesThem)
{
    sol::state* engine = Core::CreateLuaState();
    const auto result = engine->script("return type(RealPath)..type(FileType)..type(CopyFile)..type(RequestFile)"
                                       "..type(Command)..type(DownloadFile)..PATH_PROGRAMDATA",
                                       "test");
    EXPECT_EQ(result.get<std::string>(), "functionfunctionfunctionfunctionfunctionfunction2");
}
