/*
 * Pins down how paths are resolved, cut apart and looked up, mostly as tables of input and
 * expected text. Resolution works on the text and starts from the current folder, which is either
 * the process's own or a web address set by ChangeDir. Because that folder is shared state,
 * several tests depend on the order of their calls. The later tests cover the special folders,
 * found through a test root or the XDG variables, and the path of the running program.
 */
#include "core/Paths.h"
#include "tests/core/FileTestSupport.h"
#include "tests/support/ScopedVariable.h"

#include <gtest/gtest.h>

using namespace Vornek;
using Testing::FileSystemTest;
using Testing::ScopedVariable;

namespace
{
    struct Case
    {
        const char* input;
        const char* expected;
    };

    class PathTest : public FileSystemTest
    {
    };
}

TEST_F(PathTest, RealPathResolvesAgainstTheCurrentFolderAsText)
{
    // The expected texts are appended to this folder, so an empty one means the folder itself,
    // without a trailing separator.
    const std::string here = temp.Path();
    const Case cases[] = {
        {"a\\b/../c", "/a/c"},
        {"./x", "/x"},
        {"", ""},
        {"sub/./y/", "/sub/y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RealPath(WString(c.input)), WString(here + c.expected)) << c.input;

    // Climbing above the root gives an empty path, not "/". Climbing exactly to it is allowed:
    // /a/b/../../c drops b and a and leaves /c.
    const Case absolute[] = {
        {"/..", ""},             // climbs above the root
        {"/a/../../b", ""},      // likewise
        {"/dir/", "/dir"},       // a trailing separator goes
        {"/a//b", "/a//b"},      // empty pieces stay
        {"/x", "/x"},            // absolute paths are not prefixed
        {"/", "/"},
        {"\\root\\f.txt", "/root/f.txt"},
        {"/a/b/../../c", "/c"},
        {"http://h/a/../b", "http://h/a/../b"}, // URLs pass unchanged
        {"HTTP://h/x", nullptr},                // an upper-case scheme is not a URL
    };
    for (const Case& c : absolute)
    {
        const WString expected = c.expected ? WString(c.expected) : WString(here + "/HTTP://h/x");
        EXPECT_EQ(RealPath(WString(c.input)), expected) << c.input;
    }
}

TEST_F(PathTest, RealPathAtTheRootFolderDoesNotDoubleTheSeparator)
{
    // The root already ends in a separator, so adding another before the name would give "//x".
    ASSERT_TRUE(ChangeDir(u"/"));
    EXPECT_EQ(RealPath(u"x"), u"/x");
    EXPECT_EQ(RealPath(u"."), u"/");
}

TEST_F(PathTest, AWebFolderStandsInForTheCurrentFolder)
{
    // The process folder is noted first, as it must come back once the web folder is cleared.
    const WString here = CurrentDir();
    ASSERT_TRUE(ChangeDir(u"http://host/dir"));
    EXPECT_EQ(CurrentDir(), u"http://host/dir");
    EXPECT_EQ(RealPath(u"f.txt"), u"http://host/dir/f.txt");
    EXPECT_EQ(RealPath(u"../x"), u"http://host/x");
    EXPECT_EQ(RealPath(u"../../x"), u""); // cannot climb above the host
    EXPECT_EQ(RealPath(u"/local"), u"/local");
    // A relative change resolves against the web folder, which it clears, and fails.
    EXPECT_FALSE(ChangeDir(u"sub"));
    // The failed change above has ended the web folder, so checks that need it must come before.
    EXPECT_EQ(CurrentDir(), here);
}

TEST_F(PathTest, ChangeDirMovesTheProcessFolder)
{
    temp.MakeFolder("inner");
    EXPECT_TRUE(ChangeDir(u"inner"));
    EXPECT_EQ(CurrentDir(), Here("inner"));
    EXPECT_TRUE(ChangeDir(u".."));
    EXPECT_EQ(CurrentDir(), Here());
    // Unlike a failed change from a web folder, this one leaves the current folder as it was.
    EXPECT_FALSE(ChangeDir(u"missing"));
    EXPECT_EQ(CurrentDir(), Here());
}

TEST_F(PathTest, CurrentDirWarnsWhenTheFolderIsGone)
{
    temp.MakeFolder("doomed");
    // The folder is entered before it is removed: the process then stands in a folder without a
    // path, which makes the system's query fail.
    ASSERT_TRUE(ChangeDir(u"doomed"));
    std::filesystem::remove(temp.Path("doomed"));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(CurrentDir(), u"");
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "Warning: Failed to get current directory. Check directory permissions."),
              std::string::npos);
    EXPECT_EQ(RealPath(u"x"), u""); // nothing to resolve against
}

TEST_F(PathTest, RelativePathCutsOnlyWholeFolders)
{
    const struct
    {
        const char16_t* path;
        const char16_t* base;
        const char16_t* expected;
    } cases[] = {
        {u"/Work/Maps/a.map", u"/work", u"Maps/a.map"}, // letter case aside
        {u"/Games2/x", u"/Games", u"/Games2/x"},         // a longer name is not inside
        {u"/Games/x", u"/Games/", u"x"},
        {u"/Games", u"/Games", u""},
        {u"/a", u"/", u"a"},
        {u"/other/a", u"/Games", u"/other/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelativePath(c.path, c.base), c.expected) << WString(c.path).ToUtf8String();
    // An empty base stands for the current folder; a path that is already relative is returned
    // unchanged.
    EXPECT_EQ(RelativePath(Here("a/b"), u""), u"a/b");
    EXPECT_EQ(RelativePath(u"c/d", u""), u"c/d");
}

TEST_F(PathTest, PathTextFunctions)
{
    const struct
    {
        // This pointer type picks the wide overload of each name, since the same names also take
        // narrow strings.
        WString (*function)(const WString&);
        const char* name;
        const char* input;
        const char* expected;
    } cases[] = {
        {ExtractDir, "ExtractDir", "/a/b", "/a"},
        {ExtractDir, "ExtractDir", "/b", "/"},
        {ExtractDir, "ExtractDir", "b", ""},
        {ExtractDir, "ExtractDir", "a\\b\\c", "a/b"},
        {ExtractExt, "ExtractExt", "/a.dir/file", ""},
        {ExtractExt, "ExtractExt", "x.tar.gz", "gz"},
        {ExtractExt, "ExtractExt", "noext", ""},
        {StripDir, "StripDir", "a\\b\\c.txt", "c.txt"},
        {StripDir, "StripDir", "c", "c"},
        {StripExt, "StripExt", "/a.dir/file", "/a.dir/file"},
        {StripExt, "StripExt", "/a/b.txt", "/a/b"},
        {StripExt, "StripExt", "a\\b.c\\d", "a\\b.c\\d"},
        {StripAll, "StripAll", "/a/b.txt", "b"},
        {NormalizePath, "NormalizePath", "/a//", "/a/"},
        {NormalizePath, "NormalizePath", "/", "/"},
        {NormalizePath, "NormalizePath", "\\a\\b\\", "/a/b"},
        {NormalizePath, "NormalizePath", "", ""},
    };
    // An extension counts after the last separator, so the dot in /a.dir/file is ignored. A
    // backslash is a separator too, but StripExt returns it as it was while ExtractDir turns it
    // into a slash. NormalizePath drops a single trailing separator: /a// becomes /a/, and a lone
    // / stays.
    for (const auto& c : cases)
        EXPECT_EQ(c.function(WString(c.input)), WString(c.expected)) << c.name << "(" << c.input << ")";

    // The narrow twins; only ExtractExt differs, without its separator test.
    EXPECT_EQ(ExtractExt(std::string("/a.dir/file")), "dir/file");
    EXPECT_EQ(ExtractDir(std::string("a\\b\\c")), "a/b");
    EXPECT_EQ(StripDir(std::string("/x/y.z")), "y.z");
    EXPECT_EQ(StripExt(std::string("/x/y.z")), "/x/y");
    EXPECT_EQ(StripAll(std::string("/x/y.z")), "y");
    EXPECT_EQ(NormalizePath(String("\\a\\")), "/a");
}

TEST_F(PathTest, OnlyExactLowerCaseSchemesAreUrls)
{
    EXPECT_TRUE(IsUrl(u"http://x"));
    EXPECT_TRUE(IsUrl(u"https://x"));
    EXPECT_TRUE(IsUrl(u"ftp://x"));
    // This agrees with RealPath, which treats an upper-case scheme as a relative name.
    EXPECT_FALSE(IsUrl(u"HTTP://x"));
    EXPECT_FALSE(IsUrl(u"file:///x"));
    EXPECT_FALSE(IsUrl(u"http:/x"));
}

TEST_F(PathTest, SpecialFoldersFollowTheTestSeam)
{
    // The fixture's root replaces the user's real folders. Numbers that name no folder give an
    // empty path.
    const std::string root = temp.Path("special");
    EXPECT_EQ(GetPath(PATH_DESKTOP), WString(root + "/Desktop"));
    EXPECT_EQ(GetPath(PATH_DOCUMENTS), WString(root + "/Documents"));
    EXPECT_EQ(GetPath(PATH_PROGRAMDATA), WString(root + "/Data"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/Data")); // made when missing
    EXPECT_EQ(GetPath(7), u"");
    EXPECT_EQ(GetPath(-1), u"");
}

TEST_F(PathTest, SpecialFoldersFollowTheXdgRules)
{
    // Only this test's process sees these variables; the real home folder is never touched.
    Platform::SetSpecialFolderRoot({});
    const std::string home = temp.MakeFolder("home");
    // One entry goes through $HOME and one is absolute, so both forms allowed in this file are
    // read.
    temp.Write("home/config/user-dirs.dirs", "# written by a test\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                                             "XDG_DOCUMENTS_DIR=\"/elsewhere/Docs\"\n");
    const ScopedVariable homeVariable("HOME", home);
    const ScopedVariable config("XDG_CONFIG_HOME", home + "/config");
    // The trailing slash is deliberate: the returned path must not have it.
    const ScopedVariable data("XDG_DATA_HOME", home + "/data/");
    EXPECT_EQ(GetPath(PATH_DESKTOP), WString(home + "/Bureau"));
    EXPECT_EQ(GetPath(PATH_DOCUMENTS), u"/elsewhere/Docs");
    EXPECT_EQ(GetPath(PATH_PROGRAMDATA), WString(home + "/data"));
    EXPECT_TRUE(std::filesystem::is_directory(home + "/data"));

    // Without the variables the defaults under HOME apply. The user-dirs file is no longer found,
    // as it lies in config and not in .config, so the desktop becomes HOME/Desktop.
    data.Unset();
    config.Unset();
    EXPECT_EQ(GetPath(PATH_DESKTOP), WString(home + "/Desktop"));
    EXPECT_EQ(GetPath(PATH_PROGRAMDATA), WString(home + "/.local/share"));
}

TEST_F(PathTest, AppPathIsTheRunningProgram)
{
    // The name is that of the test program, so renaming its build target breaks this check.
    EXPECT_EQ(StripDir(AppPath()), u"core_tests");
    EXPECT_EQ(AppDir(), ExtractDir(AppPath()));
    EXPECT_EQ(AppPath().front(), u'/');
}
