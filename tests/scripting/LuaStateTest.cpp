/*
 * Checks the life of the main Lua state and the ways a script file gets into it. RunScript
 * executes a file on each call, while Import consults a record, kept for the life of the state, of
 * files already started, and RunScript adds to that record too. Scripts written to the fixture's
 * folder leave traces in Lua globals, which the tests read back. Errors inside a script are
 * printed and then end the process, seen here as ProcessEnded, whereas a file that Import cannot
 * read raises a runtime_error.
 */
#include "ScriptingFixture.h"

#include "core/Print.h"
#include "scripting/ScriptFiles.h"
#include "scripting/sol/usertype.h"

#include <stdexcept>

using namespace Vornek;
using ScriptingTest::ProcessEnded;

namespace
{
    class LuaState : public ScriptingTest::Fixture
    {
    };
}

TEST_F(LuaState, OpensTheStandardLibrariesAndAppendsTheApplicationFolderToThePackagePaths)
{
    const std::string folder = Core::ScriptFiles::ApplicationFolder();
    // The chain ends in `true` so that the result is a boolean when all libraries are present; a
    // missing one would make it nil.
    EXPECT_TRUE(lua->script("return io and os and utf8 and debug and coroutine and package and true").get<bool>());
    const std::string path = lua->script("return package.path").get<std::string>();
    const std::string cpath = lua->script("return package.cpath").get<std::string>();
    // The semicolon in the expected ending shows that the folder was added behind existing
    // entries, so Lua searches those first.
    EXPECT_TRUE(path.ends_with(";" + folder + "/Source/?.lua")) << path;
    EXPECT_TRUE(cpath.ends_with(";" + folder + "/Modules/?.so")) << cpath;
    EXPECT_EQ(Core::GetMainLuaState(), lua->lua_state());
    EXPECT_EQ(Core::GetLuaState(), lua);
}

TEST_F(LuaState, RunScriptTakesLuaExtensionsInAnyCaseAndNothingElse)
{
    const std::string upper = Write("Main.LUA", "ranUpper = true");
    const std::string text = Write("main.txt", "ranText = true");
    EXPECT_TRUE(RunScript(WString(upper)));
    EXPECT_TRUE(lua->get<bool>("ranUpper"));
    // Cleared so that the empty list below shows the refusal of the .txt file to be silent as
    // well.
    printed->seen.clear();
    EXPECT_FALSE(RunScript(WString(text)));
    EXPECT_FALSE(lua->get("ranText").valid());
    EXPECT_TRUE(printed->seen.empty());
}

TEST_F(LuaState, RunScriptOfAMissingFilePrintsTheGivenPath)
{
    EXPECT_FALSE(RunScript(u"nowhere/missing.lua"));
    EXPECT_TRUE(Printed("Error: Failed to read file \"nowhere/missing.lua\".")) << printed->seen.front();
}

TEST_F(LuaState, RunScriptRunsEveryTimeImportOnlyOnce)
{
    // The script returns two values on purpose: the unchanged stack height afterwards shows that
    // the runner discards them.
    const std::string script = Write("Source/count.lua", "count = (count or 0) + 1 return 1, 2");
    const int height = lua_gettop(lua->lua_state());
    EXPECT_TRUE(RunScript(WString(script)));
    EXPECT_TRUE(RunScript(WString(script)));
    EXPECT_EQ(lua->get<int>("count"), 2);
    EXPECT_EQ(lua_gettop(lua->lua_state()), height) << "returned values are dropped";
    int running = 0;
    for (const std::string& line : printed->seen)
        running += line.rfind("Running script \"", 0) == 0;
    EXPECT_EQ(running, 2);

    // The count stays at 2 because RunScript has already entered the file in the import record;
    // success here means "started", not "run just now".
    EXPECT_TRUE(Core::Import(WString(script)));
    EXPECT_EQ(lua->get<int>("count"), 2) << "already started by RunScript";

    const std::string other = Write("Source/other.lua", "others = (others or 0) + 1");
    // No file has this spelling, yet the import succeeds and `others` stays at 1, so a path
    // differing only in case is traced to the file on disk. The detour through ".." leads to the
    // same entry.
    std::string upperSpelling = other;
    upperSpelling.replace(upperSpelling.rfind("other.lua"), 9, "OTHER.lua");
    EXPECT_TRUE(Core::Import(WString(other)));
    EXPECT_TRUE(Core::Import(WString(upperSpelling)));
    EXPECT_TRUE(Core::Import(WString(folder.generic_string() + "/Source/../Source/other.lua")));
    EXPECT_EQ(lua->get<int>("others"), 1);
}

TEST_F(LuaState, ImportKnowsFilesByTheirRealPath)
{
    // Two files whose names differ only in case, which needs a file system that keeps them apart.
    // An exact match wins over a match by case, so each runs once, while the link resolves to
    // Enemy.lua and adds no second 'E'.
    const std::string upper = Write("Source/Enemy.lua", "runs = (runs or '') .. 'E'");
    const std::string lower = Write("Source/enemy.lua", "runs = (runs or '') .. 'e'");
    const std::string other = Write("Source/other.lua", "runs = (runs or '') .. 'o'");
    const std::filesystem::path link = folder / "Source/link.lua";
    std::filesystem::create_symlink(upper, link);

    EXPECT_TRUE(Core::Import(WString(upper)));
    EXPECT_TRUE(Core::Import(WString(lower)));
    EXPECT_TRUE(Core::Import(WString(link.generic_string())));
    EXPECT_TRUE(Core::Import(WString(other)));
    EXPECT_EQ(lua->get<std::string>("runs"), "Eeo") << "two files by case, one file by link";

    // With the file gone, its known path is still answered from the record. The other spelling has
    // to be matched against the disk, where nothing is left to find, so it throws.
    std::filesystem::remove(other);
    EXPECT_TRUE(Core::Import(WString(other))) << "started once, remembered while the state lives";
    std::string upperOther = other;
    upperOther.replace(upperOther.rfind("other.lua"), 9, "OTHER.lua");
    EXPECT_THROW(Core::Import(WString(upperOther)), std::runtime_error) << "no such file";
    EXPECT_EQ(lua->get<std::string>("runs"), "Eeo");
}

TEST_F(LuaState, ImportOfAFileThatCouldNotBeReadIsNotRemembered)
{
    const std::string later = (folder / "later.lua").generic_string();
    // The failed import must leave no entry, or the second one would report success without
    // running the file written in between.
    EXPECT_THROW(Core::Import(WString(later)), std::runtime_error);
    Write("later.lua", "arrived = true");
    EXPECT_TRUE(Core::Import(WString(later)));
    EXPECT_TRUE(lua->get<bool>("arrived"));
}

TEST_F(LuaState, AScriptErrorIsReportedWithFileAndLineThenEndsTheProcess)
{
    // An empty command keeps this error from starting an external program.
    Core::SetLuaErrorCommandSource([] { return Core::LuaErrorCommand{"", ""}; });
    const std::string script = Write("Broken.lua", "local a = 1\n\nundefined_function()\n");
    // Caught by hand, not with EXPECT_THROW, because the exit code is checked too. FAIL covers the
    // case where RunScript returns.
    try
    {
        RunScript(WString(script));
        FAIL() << "the process must end";
    }
    catch (const ProcessEnded& ended)
    {
        EXPECT_EQ(ended.code, 1);
    }
    const std::string& report = printed->seen.at(printed->seen.size() - 2);
    EXPECT_EQ(report.rfind("sol: runtime error: [string \"" + script + "\"]:3: attempt to call a nil value", 0), 0u)
        << report;
    EXPECT_NE(report.find("\nstack traceback:\n"), std::string::npos);
    EXPECT_EQ(printed->seen.back(), "Error: Attempt to call a nil value (global 'undefined_function')");
}

TEST_F(LuaState, SourceFilesLoadAsTextOnlyPrecompiledFilesAsBinaryOnly)
{
    // string.dump gives the compiled form of a chunk. Under a .lua name it is refused, since the
    // extension and not the content decides which form is accepted; under .luac the same bytes run
    // and plain text is refused.
    const std::string bytecode = lua->script("return string.dump(load('compiled = true'))").get<std::string>();
    const std::string disguised = Write("disguised.lua", bytecode);
    EXPECT_THROW(RunScript(WString(disguised)), ProcessEnded);
    EXPECT_TRUE(Printed("Error: Attempt to load a binary chunk (mode is 't')")) << printed->seen.back();
    EXPECT_FALSE(lua->get("compiled").valid());

    EXPECT_TRUE(RunScript(WString(Write("compiled.luac", bytecode))));
    EXPECT_TRUE(lua->get<bool>("compiled"));
    EXPECT_THROW(RunScript(WString(Write("text.luac", "compiled = false"))), ProcessEnded);
}

TEST_F(LuaState, AnEngineExceptionInsideAScriptPassesPcallAndReachesTheRunner)
{
    lua->set_function("Explode", [] { throw std::runtime_error("engine failure"); });
    // pcall does not hold an engine exception: it leaves the script at that point, so `survived`
    // is never set, and the runner reports it and ends the process.
    const std::string script = Write("explode.lua", "local ok = pcall(Explode) survived = true");
    EXPECT_THROW(RunScript(WString(script)), ProcessEnded);
    EXPECT_FALSE(lua->get("survived").valid());
    EXPECT_TRUE(Printed("Error: Engine failure"));
    EXPECT_TRUE(Printed("engine failure")) << "RuntimeError printed the description first";
    EXPECT_EQ(lua->script("return 40 + 2").get<int>(), 42) << "the state stays usable";
}

TEST_F(LuaState, CreatingTheStateAgainStartsAFreshImportRecord)
{
    const std::string script = Write("once.lua", "runs = (runs or 0) + 1 total = (total or 0) + 1");
    EXPECT_TRUE(Core::Import(WString(script)));
    // The fixture's pointer is replaced, so later checks look at the new state. Had the import
    // record outlived the old state, the second import would succeed without running and `runs`
    // would be missing.
    lua = Core::CreateLuaState();
    EXPECT_FALSE(lua->get("runs").valid());
    EXPECT_TRUE(Core::Import(WString(script)));
    EXPECT_EQ(lua->get<int>("runs"), 1);
}

TEST_F(LuaState, ScriptsImportAndRunOtherScripts)
{
    const std::string helper = Write("helper.lua", "helpers = (helpers or 0) + 1");
    // The first import runs the helper, the second finds it recorded, and RunScript runs it again,
    // which makes 2. For a refused extension a script gets nil, where the engine call gives false.
    const std::string main = Write("main.lua", "assert(import('" + helper + "') == true) import('" + helper +
                                                   "') RunScript('" + helper + "') assert(RunScript('x.txt') == nil)");
    EXPECT_TRUE(RunScript(WString(main)));
    EXPECT_EQ(lua->get<int>("helpers"), 2);
}
