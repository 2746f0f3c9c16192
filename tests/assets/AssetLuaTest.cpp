/*
 * Runs Lua scripts against the bindings of packages, buffers and plug-ins. The fixture opens the
 * standard libraries, registers the bindings and writes a small archive, whose folder the scripts
 * find in the global named folder. Each script checks itself with assert, and the C++ side expects
 * an empty error text, so a failed assert shows up as the difference.
 */
#include "AssetTestSupport.h"
#include "ZipFixtures.h"

#include "io/Buffer.h"
#include "scripting/LuaBindings.h"
#include "scripting/sol/sol.h"
#include "tests/support/LuaHarness.h"

#include <gtest/gtest.h>

using namespace Vornek;
using namespace ZipFixtures;

namespace
{
    class AssetLua : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Comes first because the scripts rely on assert from the standard libraries.
            lua.open_libraries();
            Core::InitLuaBindings(&lua);
            Buffer::BindClass(&lua);
            // No entry is written for maps itself. It exists only as the front part of
            // maps/one.bsp, yet the script expects type 2 for it and finds it in the root listing.
            ASSERT_TRUE(WriteWithPython(folder / "data.zip", {{"maps/one.bsp", "map", Method::Deflate},
                                                                 {"readme.txt", "hi", Method::Store}}));
            lua["folder"] = folder.Path().string();
        }

        TempFolder folder;
        sol::state lua;
    };
}

TEST_F(AssetLua, PackagesAreUsedFromScripts)
{
    EXPECT_EQ(Testing::LuaErrorOf(lua, R"(
        local package = LoadPackage(folder .. "/data.zip")
        assert(package ~= nil)
        assert(package.path == folder .. "/data.zip")
        assert(package:FileType("maps") == 2)
        assert(package:FileType("maps/one.bsp") == 1)
        assert(package:FileSize("readme.txt") == 2)
        local names = package:LoadDir("")
        assert(#names == 2 and names[1] == "maps" and names[2] == "readme.txt")
        assert(package:ReadFile("readme.txt") ~= nil)
        assert(Package(package) == package)
        assert(Package(CreateBuffer(1)) == nil)
        package.tag = "mine"
        assert(package.tag == "mine")
        assert(FindCachedAsset(folder .. "/data.zip") == package)
        package.name = "Data"
        assert(package.name == "Data")
        assert(package:Close() == true)
        assert(package:FileType("maps") == 0)
        assert(LoadPackage(folder .. "/none.zip", LOAD_QUIET) == nil)
    )", "test"), "");
}

TEST_F(AssetLua, NewPackagesTakeBuffersFromScripts)
{
    // Deleting a.txt must leave b.txt readable, although both were added from the same buffer. The
    // .rar name at the end shows that an ending can be refused with nil.
    EXPECT_EQ(Testing::LuaErrorOf(lua, R"(
        local package = CreatePackage(folder .. "/new.zip")
        local data = CreateBuffer(3)
        data:PokeByte(0, 65) data:PokeByte(1, 66) data:PokeByte(2, 67)
        assert(package:AddFile("a.txt", data) == true)
        assert(package:AddFile("b.txt", data, true) == true)
        assert(package:DeleteFile("a.txt", true) == true)
        assert(package:FileType("b.txt") == 1)
        assert(package:ExtractFile("b.txt", folder .. "/b.txt") == true)
        assert(package:Flush() == true)
        assert(CreatePackage(folder .. "/new.rar") == nil)
    )", "test"), "");
    // Looks at the extracted file from C++: the poked bytes 65, 66 and 67 are the text ABC.
    EXPECT_EQ(ReadWholeFile(folder / "b.txt"), "ABC");
}

TEST_F(AssetLua, PluginsShowTheirTitleAndDescription)
{
    EXPECT_EQ(Testing::LuaErrorOf(lua, R"(
        local plugin = LoadPlugin("TestModel")
        assert(plugin ~= nil)
        assert(plugin.title == "Test model loader")
        assert(plugin.description == "models")
        assert(LoadPlugin("NoSuchPlugin", LOAD_QUIET) == nil)
        assert(LOAD_UNMANAGED == 1 and LOAD_QUIET == 4 and SAVE_QUIET == 4)
    )", "test"), "");
}
