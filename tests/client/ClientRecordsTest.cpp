/*
 * Tests how the client's settings and user record are loaded from and saved to JSON files,
 * including damaged files, blocked folders and a missing user data folder. The Write and Read
 * helpers go straight to the files, so a test can plant any text and see what the client really
 * stored, while the loaded values are read from the client's globals. Because those globals and
 * the printed lines carry over within a test, the loops reset them before each case.
 */
#include "ClientFixture.h"

#include "client/ClientSettings.h"
#include "client/InstallFolders.h"
#include "client/UninstallRecord.h"
#include "core/Paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace Vornek;
using namespace Vornek::Client;

namespace
{
    class ClientRecords : public Testing::ClientFixture
    {
    protected:
        std::string ProductPath(const std::string& name) const
        {
            return Core::NativePath(ProductFolder()) + "/" + name;
        }

        void Write(const std::string& name, const std::string& text) const
        {
            // The client may not have made its folder yet at this point. The stream below is a
            // temporary, so the file is closed and complete when Write returns.
            std::filesystem::create_directories(Core::NativePath(ProductFolder()));
            std::ofstream(ProductPath(name), std::ios::binary) << text;
        }

        // A file that cannot be opened reads as an empty string, so this alone does not tell a
        // missing file from an empty one.
        std::string Read(const std::string& name) const
        {
            std::ifstream file(ProductPath(name), std::ios::binary);
            return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        }
    };

    struct DamagedFile
    {
        const char* what;
        const char* text;
    };

    // The array and the plain string are valid JSON but not objects, so a loader that only catches
    // parse errors would still fail on them.
    const DamagedFile damagedFiles[] = {
        {"not JSON", "installChannel = stable"},
        {"a JSON array", "[{\"installChannel\": \"stable\"}]"},
        {"a JSON string", "\"stable\""},
        {"an object cut short", "{\"installChannel\": \"sta"},
        {"empty", ""},
    };
}

TEST_F(ClientRecords, NoSettingsFileGivesAnEmptyRecordAndTheLocalSite)
{
    // LoadSettings moves the site address to the default when no file names one, so the local
    // service's address is kept and put back at the end.
    const String site = siteAddress;
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(settings, nlohmann::json::object());
    EXPECT_EQ(siteAddress, DefaultSiteAddress());
    EXPECT_EQ(oauthClientId, DefaultOAuthClientId());
    EXPECT_TRUE(printed->lines.empty());
    siteAddress = site;
}

TEST_F(ClientRecords, DamagedSettingsFileStartsWithAnEmptyRecordAndSaysSo)
{
    for (const DamagedFile& damaged : damagedFiles)
    {
        SCOPED_TRACE(damaged.what);
        Write("clientsettings.json", damaged.text);
        // Without this, the warning from the previous damaged file would satisfy the check for
        // this one.
        printed->lines.clear();
        ASSERT_TRUE(LoadSettings());
        EXPECT_EQ(settings, nlohmann::json::object());
        EXPECT_TRUE(printed->Contains("Warning: The settings file")) << "no warning";
        EXPECT_EQ(Read("clientsettings.json"), damaged.text) << "reading must not change the file";
    }
}

// An accepted site is a scheme, a host and an optional port; one trailing slash is dropped, while
// a path, a second slash or a bad port sends the client back to the default site. An accepted
// client id is 32 lowercase hexadecimal digits, so the same id in capitals is refused.
TEST_F(ClientRecords, SiteSettingsAreTakenOnlyWhenWellFormed)
{
    struct Case
    {
        // Held as JSON rather than text so that a row can give a value of the wrong type, such as
        // 42, or null for a setting left out of the file.
        nlohmann::json site;
        nlohmann::json client;
        std::string expectedSite;
        std::string expectedClient;
        bool warns;
    };
    const std::string defaultSite = DefaultSiteAddress();
    const std::string defaultClient = DefaultOAuthClientId();
    const Case cases[] = {
        {"https://example.test", "0123456789abcdef0123456789abcdef", "https://example.test",
         "0123456789abcdef0123456789abcdef", false},
        {"https://example.test:8443/", nullptr, "https://example.test:8443", defaultClient, false},
        {"https://example.test/path?x=1", nullptr, defaultSite, defaultClient, true},
        {"file:///etc", nullptr, defaultSite, defaultClient, true},
        // Plain http only to this machine; every other host needs https.
        {"http://example.test", nullptr, defaultSite, defaultClient, true},
        {"http://10.0.0.7:47080", nullptr, defaultSite, defaultClient, true},
        {"http://127.0.0.2:8080/", nullptr, "http://127.0.0.2:8080", defaultClient, false},
        {"http://localhost:47080", nullptr, "http://localhost:47080", defaultClient, false},
        {"http://[::1]:47080", nullptr, "http://[::1]:47080", defaultClient, false},
        {"http://127.0.0.1.example.test", nullptr, defaultSite, defaultClient, true},
        // Not addresses of this machine: they would go to name resolution.
        {"http://127.999.9.9", nullptr, defaultSite, defaultClient, true},
        {"http://127.1:47080", nullptr, defaultSite, defaultClient, true},
        {"http://127.255.255.254:47080", nullptr, "http://127.255.255.254:47080", defaultClient, false},
        {"http://127.:8080", nullptr, defaultSite, defaultClient, true},
        {"http://[::1]8080", nullptr, defaultSite, defaultClient, true},
        {"https://example.test:", nullptr, defaultSite, defaultClient, true},
        {"https://example.test:123456", nullptr, defaultSite, defaultClient, true},
        {"https://example.test:8a", nullptr, defaultSite, defaultClient, true},
        {"https://exa_mple.test", nullptr, defaultSite, defaultClient, true},
        {"https://example.test//", nullptr, defaultSite, defaultClient, true},
        {42, "0123456789ABCDEF0123456789ABCDEF", defaultSite, defaultClient, true},
        {nullptr, "not hexadecimal", defaultSite, defaultClient, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.site.dump() + " " + c.client.dump());
        nlohmann::json file = nlohmann::json::object();
        if (!c.site.is_null())
            file["siteAddress"] = c.site;
        if (!c.client.is_null())
            file["oauthClientId"] = c.client;
        Write("clientsettings.json", file.dump());
        printed->lines.clear();
        LoadSettings();
        EXPECT_EQ(siteAddress, c.expectedSite);
        EXPECT_EQ(oauthClientId, c.expectedClient);
        // One flag covers both settings. A setting that is merely absent must not warn: the row
        // with port 8443 has no client id and expects silence.
        EXPECT_EQ(printed->Contains("Warning: The setting"), c.warns);
    }
}

TEST_F(ClientRecords, SettingsRoundTripThroughTheFile)
{
    LoadSettings();
    settings["installChannel"] = "beta";
    settings["lastUpdateTime"] = 1751328000;
    settings["manualRunScripts"] = true;
    ASSERT_TRUE(SaveSettings());
    // Emptied so that the values checked below can only have come from the file.
    settings = nullptr;
    LoadSettings();
    EXPECT_EQ(settings["installChannel"], "beta");
    EXPECT_EQ(settings["lastUpdateTime"], 1751328000);
    EXPECT_EQ(settings["manualRunScripts"], true);
    // Checked on the raw text, because parsing would discard the indentation.
    EXPECT_NE(Read("clientsettings.json").find("\t\"installChannel\""), std::string::npos) << "tab indentation";
}

TEST_F(ClientRecords, SaveSettingsFailsWithoutTouchingAnythingWhenTheFolderCannotBeMade)
{
    // The product folder's place is taken by a file.
    std::filesystem::create_directories(temp.Path("Data"));
    // A file in the folder's place makes creating the folder fail whatever rights the tests run
    // with, even as root, which a read-only parent would not.
    std::ofstream(temp.Path("Data/Vornek")) << "in the way";
    settings = {{"installChannel", "stable"}};
    EXPECT_FALSE(SaveSettings());
    EXPECT_FALSE(SaveUserRecord());
    std::ifstream file(temp.Path("Data/Vornek"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "in the way");
}

TEST_F(ClientRecords, UserRecordIsReadableByTheUserAloneAndSurvivesARestartWithoutTheToken)
{
    SetUserToken("secret-token-value");
    SetUserIdentity(1001, 3);
    ASSERT_TRUE(SaveUserRecord());
    struct stat status{};
    ASSERT_EQ(stat(ProductPath("userdata.json").c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permissions; 0600 is read and write for the
    // owner and nothing for anyone else.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // A record made readable by others is put back to the user alone by the next write.
    chmod(ProductPath("userdata.json").c_str(), 0644);
    // The file already exists here, and a mode given when opening a file applies only to a newly
    // created one, so the save has to set the permissions in some other way.
    ASSERT_TRUE(SaveUserRecord());
    ASSERT_EQ(stat(ProductPath("userdata.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // There is no secret store here: the token is never written, so a restart is signed out.
    std::ifstream file(ProductPath("userdata.json"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}).find("secret-token-value"), std::string::npos);
    // Dropped from memory so that the id and group found below must come from the file, and the
    // token cannot linger from before.
    ReplaceUserRecord(nullptr);
    ASSERT_TRUE(LoadUserRecord());
    EXPECT_FALSE(GetUserToken());
    EXPECT_EQ(CopyUserRecord()["id"], 1001);
    EXPECT_EQ(CopyUserRecord()["group"], 3);
    EXPECT_FALSE(printed->Contains("secret-token-value"));
}

TEST_F(ClientRecords, DamagedOrMissingUserRecordStartsSignedOut)
{
    // A token is planted first because loading must replace the record, not merge into it. This
    // first round has no file at all; the loop then plants the token again before each damaged
    // file.
    ReplaceUserRecord({{"authenticationToken", "left over"}});
    LoadUserRecord();
    EXPECT_FALSE(GetUserToken());
    for (const DamagedFile& damaged : damagedFiles)
    {
        SCOPED_TRACE(damaged.what);
        Write("userdata.json", damaged.text);
        ReplaceUserRecord({{"authenticationToken", "left over"}});
        LoadUserRecord();
        EXPECT_FALSE(GetUserToken());
        EXPECT_EQ(CopyUserRecord(), nlohmann::json::object());
    }
}

TEST_F(ClientRecords, ReadingTheUserRecordNeverAddsMembers)
{
    // In nlohmann::json, indexing a non-const object with a missing key inserts a null member.
    // Comparing the whole record afterwards shows whether looking for the token did that.
    ReplaceUserRecord({{"id", 7}});
    EXPECT_FALSE(GetUserToken());
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(CopyUserRecord(), (nlohmann::json{{"id", 7}}));
    ReplaceUserRecord({{"authenticationToken", 12345}});
    EXPECT_FALSE(GetUserToken()) << "a token that is not a string counts as absent";
}

TEST_F(ClientRecords, WithoutAUserDataFolderTheClientSaysSoAndWritesNothing)
{
    // The data folder's place is taken by a file, so the system gives no user data folder.
    std::ofstream(temp.Path("blocked")) << "in the way";
    Platform::SetSpecialFolderRoot(temp.Path("blocked"));
    // An empty data folder joined with "/Vornek" would name a folder at the root of the disk. The
    // machine may already have one, so the state before is compared with the state after.
    const bool rootHadProductFolder = std::filesystem::exists("/Vornek");
    // An empty folder name could also turn into a path relative to the current folder, so the test
    // moves into one it can inspect, with a file in it that must survive.
    const std::string current = temp.MakeFolder("current");
    temp.Write("current/kept.txt", "kept");
    const WString previousFolder = CurrentDir();
    ASSERT_TRUE(ChangeDir(WString(current)));

    for (const WString& path : {ProductFolder(), SettingsFile(), UserRecordFile(), UpdateFolder(), DownloadsFolder(),
                                RemoveFolder(), UninstallRecordFile()})
        EXPECT_TRUE(path.empty()) << path.ToUtf8String();
    // Loading still succeeds with an empty record, so the client can run without a data folder; it
    // is the saves below that must fail.
    EXPECT_TRUE(LoadSettings());
    EXPECT_EQ(settings, nlohmann::json::object());
    EXPECT_TRUE(printed->Contains("Error: No user data folder could be made"))
        << ::testing::PrintToString(printed->lines);
    settings["installChannel"] = "stable";
    SetUserToken("secret-token-value");
    EXPECT_FALSE(SaveSettings());
    EXPECT_FALSE(SaveUserRecord());
    EXPECT_FALSE(SaveUninstallRecord(MergedUninstallRecord({"Editor"})));
    EXPECT_FALSE(MakePrivateFolder(UpdateFolder()));
    EXPECT_FALSE(MakePrivateFolder(RemoveFolder()));
    // With an empty update folder path this must delete nothing, least of all in the current
    // folder; kept.txt would show it.
    ClearUpdateFiles();

    // Goes back before the fixture's temporary folder is removed, as the current folder is shared
    // by the whole process and later tests would otherwise start in a deleted one.
    ASSERT_TRUE(ChangeDir(previousFolder));
    EXPECT_EQ(std::filesystem::exists("/Vornek"), rootHadProductFolder) << "nothing below the root folder";
    std::vector<std::string> left;
    // Names starting with "service" or "no-session-bus" belong to the fixture, not to the client,
    // and are skipped; rfind with position 0 tests only the start of the name.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.Path()))
        if (const std::string name = std::filesystem::relative(entry.path(), temp.Path()).string();
            name.rfind("service", 0) != 0 && name.rfind("no-session-bus", 0) != 0)
            left.push_back(name);
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"blocked", "current", "current/kept.txt"}))
        << "nothing written in the current folder or beside the blocked one";
}
