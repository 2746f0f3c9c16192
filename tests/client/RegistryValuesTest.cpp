/*
 * Checks that registry values are looked up by path in a Steam registry file kept in a temporary
 * folder. Each test starts from the registry the fixture writes for /games/Steam, and two tests
 * then overwrite Home/.steam/registry.vdf with their own text. The read functions return whether a
 * value was read and change the output only in that case. The tests therefore seed the output with
 * a marker and expect to find it again after a refusal.
 */
#include "SteamFixture.h"

#include "client/RegistryValues.h"

#include <gtest/gtest.h>

using namespace Vornek;
using namespace Vornek::Client;

namespace
{
    // The special folder root outlives a single test, so SetUp points it at this test's folder
    // before the registry is written and TearDown clears it for the next test.
    class RegistryValues : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            Platform::SetSpecialFolderRoot(temp.Path());
            steam.WriteRegistry("/games/Steam");
        }
        void TearDown() override { Platform::SetSpecialFolderRoot({}); }

        // Must stay declared before steam, which is constructed from it; members are built in
        // declaration order and destroyed in reverse.
        Testing::TempFolder temp;
        Testing::FakeSteam steam{temp};
    };

    const WString untouched(u"untouched");
}

TEST_F(RegistryValues, TextValuesAreFoundByRootSubkeysAndName)
{
    // The root key must match exactly, case included, while subkeys and value names match in any
    // case. The last part of the path is the value name, and a doubled backslash is not skipped as
    // an empty subkey.
    const struct
    {
        const char16_t* path;
        const char16_t* expected; // null: not read
    } cases[] = {
        {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Valve\\Steam\\InstallPath", u"/games/Steam"},
        {u"HKEY_CURRENT_USER\\Software\\Valve\\Steam\\SteamPath", u"/games/Steam"},
        {u"HKEY_CURRENT_USER\\software\\VALVE\\steam\\language", u"english"},
        {u"hkey_local_machine\\SOFTWARE\\Wow6432Node\\Valve\\Steam\\InstallPath", nullptr},
        {u"HKLM\\SOFTWARE\\Wow6432Node\\Valve\\Steam\\InstallPath", nullptr},
        {u"HKEY_LOCAL_MACHINE", nullptr},
        {u"HKEY_CURRENT_USER\\Software\\Valve\\Steam\\Missing", nullptr},
        {u"HKEY_CURRENT_USER\\Software\\Valve\\Gone\\SteamPath", nullptr},
        {u"HKEY_CURRENT_USER\\Software\\\\Valve\\Steam\\SteamPath", nullptr},
        // A key is not a value.
        {u"HKEY_CURRENT_USER\\Software\\Valve\\Steam", nullptr},
        // Root key and value name alone: a value of the root key itself (there is none).
        {u"HKEY_CURRENT_USER\\SteamPath", nullptr},
        {u"HKEY_USERS\\Software\\Valve\\Steam\\SteamPath", nullptr},
    };
    for (const auto& c : cases)
    {
        WString value = untouched;
        EXPECT_EQ(ReadRegistryString(c.path, value), c.expected != nullptr) << WString(c.path).ToUtf8String();
        EXPECT_EQ(value, c.expected ? WString(c.expected) : untouched) << WString(c.path).ToUtf8String();
    }
}

TEST_F(RegistryValues, NumbersAreReadWhenTheWholeTextIsOneThatFits)
{
    // An int takes any number that fits 32 bits, signed or unsigned: 4294967295 has all 32 bits
    // set and reads as -1, while 4294967296 needs a 33rd bit and is refused. The 64-bit read keeps
    // both as they are.
    const struct
    {
        const char16_t* name;
        std::optional<int> asInt;
        std::optional<int64_t> asInt64;
    } cases[] = {
        {u"RunningAppID", 2320, 2320},
        {u"Negative", -7, -7},
        {u"Big", -1, 4294967295LL},
        {u"Huge", std::nullopt, 9223372036854775807LL},
        {u"TooBig", std::nullopt, 4294967296LL},
        {u"Words", std::nullopt, std::nullopt},
        {u"SteamPath", std::nullopt, std::nullopt},
        {u"Missing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
    {
        const WString path = WString(u"HKEY_CURRENT_USER\\Software\\Valve\\Steam\\") + c.name;
        int small = 12345;
        int64_t large = 12345;
        EXPECT_EQ(ReadRegistryInt(path, small), c.asInt.has_value()) << path.ToUtf8String();
        // After a refused read value_or gives the seed 12345, so this also proves that the output
        // was not touched.
        EXPECT_EQ(small, c.asInt.value_or(12345)) << path.ToUtf8String();
        EXPECT_EQ(ReadRegistryInt64(path, large), c.asInt64.has_value()) << path.ToUtf8String();
        EXPECT_EQ(large, c.asInt64.value_or(12345)) << path.ToUtf8String();
    }
}

TEST_F(RegistryValues, TextsAreReadUpTo2048UnitsAndRefusedBeyond)
{
    const std::string fits(2048, 'a');
    const std::string over(2049, 'a');
    // The file itself holds "C:\\Games\\\"Q\"", which must read as C:\Games\"Q" once its escapes
    // are resolved. The values sit directly under HKCU, so their paths have no subkeys.
    temp.Write("Home/.steam/registry.vdf", "\"Registry\" { \"HKCU\" { \"Fits\" \"" + fits + "\" \"Over\" \"" + over +
                                               "\" \"Escaped\" \"C:\\\\Games\\\\\\\"Q\\\"\" } }");
    WString value;
    ASSERT_TRUE(ReadRegistryString(u"HKEY_CURRENT_USER\\Fits", value));
    EXPECT_EQ(value.size(), 2048u);
    // Clears the 2048 characters of the read before, so that a refused read can be told from a
    // leftover value.
    value = untouched;
    EXPECT_FALSE(ReadRegistryString(u"HKEY_CURRENT_USER\\Over", value));
    EXPECT_EQ(value, untouched);
    ASSERT_TRUE(ReadRegistryString(u"HKEY_CURRENT_USER\\Escaped", value));
    EXPECT_EQ(value, WString(u"C:\\Games\\\"Q\""));
}

TEST_F(RegistryValues, AMissingOrBrokenRegistryFileReadsNothing)
{
    // In order: an empty file, a missing last brace, HKCU as a text instead of a key, and a quote
    // that is never closed. In the second, SteamPath is complete before the error, yet nothing may
    // be read from a file that does not parse to its end.
    for (const char* text : {"", "\"Registry\" { \"HKCU\" { \"SteamPath\" \"/x\" }", "\"Registry\" { \"HKCU\" \"flat\" }",
                             "\"Registry\" { \"HKCU\" { \"SteamPath\" \"/x } }"})
    {
        temp.Write("Home/.steam/registry.vdf", text);
        WString value = untouched;
        EXPECT_FALSE(ReadRegistryString(u"HKEY_CURRENT_USER\\SteamPath", value)) << text;
        EXPECT_EQ(value, untouched);
    }
    std::filesystem::remove(temp.Path("Home/.steam/registry.vdf"));
    WString value = untouched;
    EXPECT_FALSE(ReadRegistryString(u"HKEY_CURRENT_USER\\Software\\Valve\\Steam\\SteamPath", value));
}
