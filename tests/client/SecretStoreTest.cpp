/*
 * Checks how secrets are stored, read back and cleared, and how the user record file and the
 * secret store divide the sign-in data between them. The base fixture reads the record file from
 * the test's own folder; the derived one also runs a keyring daemon on a private bus and skips its
 * tests when none is ready. Several tests act out a restart: they replace the record in memory
 * with null and load again, so whatever turns up afterwards came from the file or the store. The
 * last two tests run without that daemon, one of them against a bus that stays silent.
 */
#include "ClientFixture.h"
#include "PrivateSecretStore.h"

#include "client/ClientSettings.h"
#include "platform/SecretStore.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

using namespace Vornek;
using namespace Vornek::Client;
using Platform::ClearSecret;
using Platform::LookUpSecret;
using Platform::StoreSecret;

namespace
{
    const std::string token = "e3b0c44298fc1c149afbf4c8996fb924-token";

    class SecretStoreFixture : public Testing::ClientFixture
    {
    protected:
        // Gives an empty string when the file cannot be opened, since the stream then has no
        // characters to read.
        std::string RecordText() const
        {
            std::ifstream file(temp.Path("Data/Vornek/userdata.json"));
            return std::string(std::istreambuf_iterator<char>(file), {});
        }

        // Masking with 0777 drops the file type bits, so the result compares directly with a mode
        // such as 0600. A missing file gives 0.
        unsigned RecordMode() const
        {
            struct stat status{};
            return stat(temp.Path("Data/Vornek/userdata.json").c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
        }
    };

    // Tests that need the keyring daemon on a private bus.
    class DesktopSecretStore : public SecretStoreFixture
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in the base set-up returns from here, so no daemon is started on a
            // fixture that is only half ready.
            ASSERT_NO_FATAL_FAILURE(SecretStoreFixture::SetUp());
            store = std::make_unique<Testing::PrivateSecretStore>(temp);
            if (!store->Ready())
                GTEST_SKIP() << "no keyring daemon could be started on a private bus";
        }

        void TearDown() override
        {
            // Undoes SetUp in reverse order: the keyring was built on temp, so it goes before the
            // base fixture is taken down.
            store.reset();
            SecretStoreFixture::TearDown();
        }

        std::unique_ptr<Testing::PrivateSecretStore> store;
    };
}

TEST_F(DesktopSecretStore, KeepsReplacesAndForgetsOneSecretPerName)
{
    EXPECT_FALSE(LookUpSecret("vornek-test", "token"));
    ASSERT_TRUE(StoreSecret("vornek-test", "token", "A token", "first"));
    // Stays untouched until the last check, which shows that replacing and clearing "token" left
    // its neighbour alone.
    ASSERT_TRUE(StoreSecret("vornek-test", "other", "Another", "other value"));
    EXPECT_EQ(LookUpSecret("vornek-test", "token"), std::optional<std::string>("first"));
    // A quote, a backslash, a two-byte UTF-8 letter and a line break: the value has to come back
    // byte for byte.
    const std::string odd = "quote\" back\\slash \xC3\xBC and a\nnew line";
    ASSERT_TRUE(StoreSecret("vornek-test", "token", "A token", odd));
    EXPECT_EQ(LookUpSecret("vornek-test", "token"), std::optional<std::string>(odd)) << "replaced, not added";
    EXPECT_TRUE(ClearSecret("vornek-test", "token"));
    EXPECT_FALSE(LookUpSecret("vornek-test", "token"));
    EXPECT_TRUE(ClearSecret("vornek-test", "token")) << "nothing left to clear is no failure";
    EXPECT_EQ(LookUpSecret("vornek-test", "other"), std::optional<std::string>("other value"));
}

TEST_F(DesktopSecretStore, TheTokenLivesInTheSecretStoreAndNotInTheRecordFile)
{
    SetUserToken(token);
    SetUserIdentity(1001, 3);
    ASSERT_TRUE(SaveUserRecord());
    EXPECT_TRUE(SignInRemembered());
    EXPECT_EQ(RecordText().find(token), std::string::npos);
    EXPECT_EQ(RecordMode(), 0600u);
    EXPECT_EQ(GetUserToken(), std::optional<String>(token)) << "the running client keeps it";

    // The file was just shown not to hold the token, so the token found after this load must come
    // from the store.
    ReplaceUserRecord(nullptr);
    ASSERT_TRUE(LoadUserRecord());
    EXPECT_EQ(GetUserToken(), std::optional<String>(token));
    EXPECT_EQ(CopyUserRecord()["id"], 1001);

    // Signing out clears it from the store too: the next start is signed out.
    ForgetUserToken();
    // The store is looked at only after the save, so the test pins down the result of both calls
    // together and not which of them clears the secret.
    ASSERT_TRUE(SaveUserRecord());
    EXPECT_FALSE(LookUpSecret("vornek", "authenticationToken"));
    ReplaceUserRecord(nullptr);
    LoadUserRecord();
    EXPECT_FALSE(GetUserToken());
    EXPECT_FALSE(printed->Contains(token));
}

TEST_F(DesktopSecretStore, ATokenLeftInTheFileMovesToTheStoreAtTheNextSave)
{
    std::filesystem::create_directories(temp.Path("Data/Vornek"));
    // The temporary stream closes the file at the end of this statement, before the load reads it.
    std::ofstream(temp.Path("Data/Vornek/userdata.json")) << R"({"authenticationToken": ")" << token << R"(", "id": 7})";
    ASSERT_TRUE(LoadUserRecord());
    EXPECT_EQ(GetUserToken(), std::optional<String>(token));
    ASSERT_TRUE(SaveUserRecord());
    EXPECT_EQ(RecordText().find(token), std::string::npos);
    EXPECT_EQ(LookUpSecret("vornek", "authenticationToken"), std::optional<std::string>(token));
}

TEST_F(DesktopSecretStore, AMissingOrDamagedRecordStartsSignedOutWhateverTheStoreHolds)
{
    ASSERT_TRUE(StoreSecret("vornek", "authenticationToken", "Vornek Client sign-in", token));
    // With a token already in memory, the check shows that loading without a file drops the old
    // record instead of keeping it.
    ReplaceUserRecord({{"authenticationToken", "left over"}});
    LoadUserRecord();
    EXPECT_FALSE(GetUserToken()) << "no record file";
    std::filesystem::create_directories(temp.Path("Data/Vornek"));
    std::ofstream(temp.Path("Data/Vornek/userdata.json")) << "[1, 2";
    LoadUserRecord();
    EXPECT_FALSE(GetUserToken()) << "a damaged record file";
}

TEST_F(DesktopSecretStore, WithoutTheStoreTheSignInLastsUntilTheClientEnds)
{
    // Has to be stored before the daemon stops. It gives the store an outdated token that the
    // later reload must not bring back.
    ASSERT_TRUE(StoreSecret("vornek", "authenticationToken", "Vornek Client sign-in", "an older token"));
    store->Stop();
    SetUserToken(token);
    ASSERT_TRUE(SaveUserRecord());
    EXPECT_FALSE(SignInRemembered());
    EXPECT_EQ(RecordText().find(token), std::string::npos) << "never in plain text";
    EXPECT_EQ(RecordMode(), 0600u);
    EXPECT_EQ(GetUserToken(), std::optional<String>(token)) << "the running client keeps it";
    ReplaceUserRecord(nullptr);
    LoadUserRecord();
    EXPECT_FALSE(GetUserToken()) << "the next start is signed out";

    ForgetUserToken();
    ASSERT_TRUE(SaveUserRecord());
    EXPECT_TRUE(SignInRemembered()) << "nothing is left to remember";
}

TEST_F(SecretStoreFixture, WithoutASecretStoreEveryCallDeclines)
{
    EXPECT_FALSE(StoreSecret("vornek-test", "token", "A token", "value"));
    EXPECT_FALSE(LookUpSecret("vornek-test", "token"));
    // False here means that no store could be reached; with a running store, clearing an absent
    // secret returns true.
    EXPECT_FALSE(ClearSecret("vornek-test", "token"));
}

TEST_F(SecretStoreFixture, ABusThatNeverAnswersIsGivenUpWithinTheCallLimit)
{
    // A socket that takes the connection and then says nothing, as a hung bus would.
    const std::string socketPath = temp.Path("silent-bus");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, because the copy below also takes the terminating zero.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The kernel completes connections to a listening socket by itself, so a caller connects
    // although accept is not called here, and then waits for a reply.
    ASSERT_EQ(listen(listener, 4), 0);
    // Copied before setenv changes the variable. A std::string cannot be built from null, hence
    // the empty text for an unset one.
    const std::string previous = getenv("DBUS_SESSION_BUS_ADDRESS") ? getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socketPath).c_str(), 1);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(StoreSecret("vornek-test", "token", "A token", "value"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "the call did not hang";

    setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
    close(listener);
}
