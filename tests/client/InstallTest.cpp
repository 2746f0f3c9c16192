/*
 * Runs whole installs and uninstalls against a test release service and a temporary folder, and
 * checks what ends up on disk, in the settings and in the uninstall record. A job is prepared
 * first, which fetches the files and writes patch.sh; CompleteInstall then has the script run and
 * updates record and settings, or leaves it for the user. In that manual mode the record changes
 * when the script reaches its end, and TakeInstalledUpdate carries the result into the settings. A
 * script that fails has to leave the earlier record and settings alone.
 */
#include "InstallFixture.h"

#include "GeneratedFiles.h"

#include "client/InstallCompletion.h"
#include "client/InstallFolders.h"
#include "client/Uninstall.h"
#include "client/UninstallRecord.h"
#include "core/FileOperations.h"
#include "core/JsonFiles.h"
#include "core/Mutex.h"
#include "io/ZipArchive.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

using namespace Vornek;
using namespace Vornek::Client;
using DevService::Misbehaviour;
using DevService::ReleaseFile;

namespace
{
    // Seconds since the epoch, as the file times below are. betaTime has to be the later one, so
    // that beta counts as newer than an installed stable.
    const uint64_t stableTime = 1735689600;
    const uint64_t betaTime = 1751328000;

    const std::set<std::string> stableInstall{"Docs/Manual/index.html",
                                              "Editor",
                                              "Empty.txt",
                                              "Readme.txt",
                                              "Templates/Blank/Project.json",
                                              "Templates/Blank/Scripts/Main.lua",
                                              "Tools/Packer"};

    class Install : public Testing::InstallFixture
    {
    protected:
        // ASSERT needs a function that returns nothing, and it leaves just this helper: the
        // calling test goes on after a failure here. lastUpdateTime is the time of the update
        // already installed; 0 makes the job unpack every archive again.
        void Installed(const std::string& channel, uint64_t time, uint64_t lastUpdateTime = 0)
        {
            const auto job = Prepared(Job(channel, lastUpdateTime));
            ASSERT_EQ(job->error.ToUtf8String(), "");
            ASSERT_EQ(CompleteInstall(*job, false, time), InstallOutcome::Installed);
        }

        // A missing record, or one without files, gives an empty list, so a test sees a plain
        // mismatch. A files entry of another type makes get throw.
        std::vector<std::string> RecordedFiles() const
        {
            const nlohmann::json record = LoadJson(UninstallRecordFile());
            return record.is_object() && record.contains("files") ? record["files"].get<std::vector<std::string>>()
                                                                  : std::vector<std::string>{};
        }

        // -1 means that stat failed, for example on a missing file. It also passes a less-than
        // check, so such a check needs the file's presence tested elsewhere.
        int64_t ModifiedTime(const std::string& relative) const
        {
            struct stat status{};
            return stat(temp.Path(relative).c_str(), &status) == 0 ? int64_t(status.st_mtime) : -1;
        }

        int Mode(const std::string& relative) const
        {
            return int(std::filesystem::status(temp.Path(relative)).permissions() & std::filesystem::perms::mask);
        }
    };
}

TEST_F(Install, PlacesEveryFileOfTheChannelRecordsThemAndRemembersTheChannel)
{
    const auto started = std::chrono::system_clock::now();
    Installed("stable", stableTime);

    EXPECT_EQ(FilesIn("install"), stableInstall);
    EXPECT_NE(temp.Read("install/Editor").find("echo vornek editor stable\n"), std::string::npos);
    EXPECT_EQ(temp.Read("install/Readme.txt"), "Vornek stable release.\n");
    EXPECT_EQ(temp.Read("install/Empty.txt"), "");
    // The set hands out its names in sorted order, so the record has to be sorted too.
    EXPECT_EQ(RecordedFiles(), std::vector<std::string>(stableInstall.begin(), stableInstall.end()));
    EXPECT_TRUE(IsInstalled());
    EXPECT_EQ(settings["installChannel"], "stable");
    EXPECT_EQ(settings["lastUpdateTime"], stableTime);
    EXPECT_EQ(settings["editorInstallPath"], temp.Path("install"));
    EXPECT_EQ(LoadJson(WString(temp.Path(DataPath("clientsettings.json")))), settings) << "the settings are saved";

    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].script, temp.Path(DataPath("Temp/Update/patch.sh")));
    EXPECT_FALSE(runs[0].elevated);
    EXPECT_TRUE(temp.Exists("Desktop/Vornek.desktop"));
    EXPECT_TRUE(temp.Exists("Data/applications/Vornek.desktop"));
    EXPECT_EQ(boxes, std::vector<std::string>{});
    EXPECT_EQ(temp.Read(DataPath("Temp/Update/README.txt")),
              "Run \"patch.sh\" as administrator to complete the installation. You should leave the contents of this "
              "folder as-is to minimize redundant downloads.\n");

    // mv keeps a file's time, so the listed time must already have been set on the download.
    EXPECT_EQ(ModifiedTime("install/Readme.txt"), int64_t(stableTime)) << "moved files keep the listed time";
    EXPECT_EQ(Mode("install/Editor"), 0755) << "programs keep the archive's mode";
    EXPECT_EQ(Mode("install/Tools/Packer"), 0755);
    EXPECT_EQ(Mode("install/Docs/Manual/index.html"), 0644);
    // Templates are unpacked without -DD. The limit lies far below stableTime, so neither the
    // listed time nor the time of unpacking would pass.
    EXPECT_LT(ModifiedTime("install/Templates/Blank/Project.json"), 946684800) << "templates keep the archive's times";
    EXPECT_GE(ModifiedTime("install/Docs/Manual/index.html"),
              std::chrono::duration_cast<std::chrono::seconds>(started.time_since_epoch()).count() - 2)
        << "other archives take the time of unpacking";
    EXPECT_EQ(Mode(DataPath("Temp")), 0700) << "only the user can change the scripts";
    // 0077 picks the bits of group and others: a mode of 0700 gives 0, while 0755 would give 0055.
    EXPECT_EQ(Mode(DataPath("Temp/Update/patch.sh")) & 0077, 0);
}

TEST_F(Install, ASecondRunOfTheSameChannelFetchesAndUnpacksNothing)
{
    Installed("stable", stableTime);
    const auto counts = service->DownloadCounts();
    // With stableTime as the last update, the archives count as already unpacked. The moved files
    // have left the download folder, so the installed copies are what must spare a fetch.
    Installed("stable", stableTime, stableTime);

    EXPECT_EQ(service->DownloadCounts(), counts);
    const std::string script = temp.Read(DataPath("Temp/Update/patch.sh"));
    // The text is compared up to its end, so no mkdir, mv or unzip may follow the headings. If the
    // first heading were missing, substr would throw instead of comparing.
    EXPECT_EQ(script.substr(script.find("# Create directory structure")),
              "# Create directory structure\n\n# Move and extract files\n");
    EXPECT_EQ(FilesIn("install"), stableInstall);
}

TEST_F(Install, InstallAfterAnUpdateUnpacksEveryArchiveAgainWithoutFetchingIt)
{
    Installed("stable", stableTime);
    // Unpacking is what can bring this folder back, so its return shows that the archives were
    // read again. unzip leaves an archive in the download folder, which is why no fetch is needed.
    std::filesystem::remove_all(temp.Path("install/Templates"));
    const auto counts = service->DownloadCounts();
    Installed("stable", stableTime, 0);

    EXPECT_EQ(service->DownloadCounts(), counts);
    EXPECT_EQ(FilesIn("install"), stableInstall);
}

TEST_F(Install, ANewerChannelReplacesTheOlderFilesAndKeepsOneRecord)
{
    Installed("stable", stableTime);
    Installed("beta", betaTime, stableTime);

    EXPECT_NE(temp.Read("install/Editor").find("echo vornek editor beta\n"), std::string::npos);
    EXPECT_EQ(temp.Read("install/Templates/Blank/Scripts/Main.lua"), "-- beta\n");
    // Both channels install the same names, so the record must look as it did after stable alone,
    // without doubled entries.
    EXPECT_EQ(RecordedFiles(), std::vector<std::string>(stableInstall.begin(), stableInstall.end()));
    EXPECT_EQ(settings["installChannel"], "beta");
    EXPECT_EQ(settings["lastUpdateTime"], betaTime);
}

TEST_F(Install, NamesTheShellWouldReadAsCommandsArriveAsPlainFiles)
{
    // These characters are allowed in names, so the script's quoting has to keep them as text.
    // Unquoted, $(touch pwned) would run and leave a file pwned behind, and $HOME would turn into
    // a path.
    service->AddChannel("odd", {{"common/$(touch pwned) (1)/#a+b$HOME.txt", "x", 100}}, 100);
    Installed("odd", 100);

    EXPECT_EQ(FilesIn("install"), std::set<std::string>{"$(touch pwned) (1)/#a+b$HOME.txt"});
    EXPECT_FALSE(temp.Exists("install/pwned"));
    EXPECT_FALSE(temp.Exists(DataPath("Temp/Update/pwned")));
}

TEST_F(Install, AFailedJobNamesItsCauseAndWritesNoScriptAndNothingOutsideItsFolders)
{
    const std::string evilZip = DevService::MakeStoredZip({{"ok.txt", "1"}, {"it's.txt", "2"}});
    struct Case
    {
        const char* what;
        std::function<void(DevService::Service&)> setUp;
        const char* channel;
        const char* error;
    };
    // After name, content and time a ReleaseFile takes the size the list claims, whether the
    // service has the file, and the claimed digest: "abc" with 10 is three bytes listed as ten. A
    // failed download is reported by its install name, "Gone", but a refused name as it was
    // listed, with its platform folder.
    const Case cases[] = {
        {"a file the service does not have (404)",
         [](auto& s) { s.AddChannel("c", {{"common/Readme.txt", "x", 1}, {"linux/Gone", "abc", 1, -1, false}}, 1); },
         "c", "Failed to download file \"Gone\""},
        {"a cut-off download", [](auto& s) { s.Misbehave("download", Misbehaviour::Truncated); }, "stable",
         "Failed to download file \"Readme.txt\""},
        {"a download shorter than listed", [](auto& s) { s.AddChannel("c", {{"common/Readme.txt", "abc", 1, 10}}, 1); },
         "c", "Failed to download file \"Readme.txt\""},
        {"a download whose digest differs from the listed one",
         [](auto& s) { s.AddChannel("c", {{"common/Readme.txt", "abc", 1, -1, true, std::string(64, '0')}}, 1); }, "c",
         "Failed to download file \"Readme.txt\""},
        {"a name that climbs out", [](auto& s) { s.AddChannel("c", {{"common/../../evil", "x", 1}}, 1); }, "c",
         "Refused the file name \"common/../../evil\" in the file list."},
        {"an absolute name", [](auto& s) { s.AddChannel("c", {{"linux//tmp/evil", "x", 1}}, 1); }, "c",
         "Refused the file name \"linux//tmp/evil\" in the file list."},
        {"a quote in a name", [](auto& s) { s.AddChannel("c", {{"common/a'; touch evil; '", "x", 1}}, 1); }, "c",
         "Refused the file name \"common/a'; touch evil; '\" in the file list."},
        {"a quote in an archive", [evilZip](auto& s) { s.AddChannel("c", {{"common/Pack.zip", evilZip, 1}}, 1); },
         "c", "Refused the file name \"it's.txt\" in archive \"Pack.zip\""},
        {"a damaged archive", [](auto& s) { s.AddChannel("c", {{"common/Pack.zip", "not a zip", 1}}, 1); }, "c",
         "Failed to read archive \"Pack.zip\""},
        {"an unknown channel", [](auto&) {}, "nope", "Unknown version \"nope\"."},
        {"an HTML page for the file list", [](auto& s) { s.Misbehave("listfiles", Misbehaviour::HtmlErrorPage); },
         "stable", "Failed to retrieve file info."},
        {"a refused connection", [](auto& s) { s.Refuse(true); }, "stable", "Failed to retrieve file info."},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        // The cases share one service, so its behaviour is reset before the next setUp. Kept
        // downloads go as well: a good Readme.txt from an earlier case could satisfy the next job,
        // and the broken download would never be asked for.
        service->BehaveAgain();
        service->Refuse(false);
        std::filesystem::remove_all(temp.Path(DataPath("Temp/Update/Files")));
        test.setUp(*service);
        const auto job = Prepared(Job(test.channel));
        EXPECT_EQ(job->error.ToUtf8String(), test.error);
        EXPECT_FALSE(temp.Exists(DataPath("Temp/Update/patch.sh")));
        EXPECT_EQ(FilesIn("install"), std::set<std::string>{});
        EXPECT_FALSE(temp.Exists("evil"));
        // Taking "linux/" off "linux//tmp/evil" leaves "/tmp/evil", an absolute path, so that file
        // would land here and not under the temporary folder.
        EXPECT_FALSE(std::filesystem::exists("/tmp/evil"));
        // Files that arrived whole before the failure may stay. In the first case Readme.txt may
        // already have been fetched when Gone fails.
        for (const std::string& file : FilesIn(DataPath("Temp/Update/Files")))
            EXPECT_TRUE(file == "Readme.txt" || file == "Empty.txt" || file == "Pack.zip") << file;
    }
    EXPECT_TRUE(runs.empty());
}

TEST_F(Install, ADownloadOfTheWrongSizeOrDigestIsTriedFourTimesAndLeavesNoFileBehind)
{
    // The upper-case digest is that of "abc" but for its last digit, E instead of D, so its value
    // is wrong whatever the case of its letters.
    const std::pair<const char*, ReleaseFile> cases[] = {
        {"shorter than listed", {"common/Readme.txt", "abc", 1, 10}},
        {"another digest (upper case)", {"common/Readme.txt", "abc", 1, -1, true,
                                          "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AE"}},
    };
    int tries = 0;
    for (const auto& [what, file] : cases)
    {
        SCOPED_TRACE(what);
        service->AddChannel("c", {file}, 1);
        const auto job = Prepared(Job("c"));
        EXPECT_EQ(job->error.ToUtf8String(), "Failed to download file \"Readme.txt\"");
        EXPECT_EQ(FilesIn(DataPath("Temp/Update/Files")), std::set<std::string>{});
        // The service keeps counting from case to case, so the expected number grows: 4 after the
        // first case, 8 after the second.
        tries += 4;
        EXPECT_EQ(service->DownloadCounts()["common/Readme.txt"], tries) << "four tries in all";
    }
}

TEST_F(Install, AKeptDownloadWithTheListedDigestIsNotFetchedAgainAndADamagedOneIs)
{
    const std::string digestOfAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    service->AddChannel("c", {{"common/Readme.txt", "abc", 1, -1, true, digestOfAbc}}, 1);
    Installed("c", 1);
    EXPECT_EQ(temp.Read("install/Readme.txt"), "abc");
    // With the installed copy gone, the copy in the download folder decides whether a fetch is
    // needed. It gets the listed time 1, since a freshly written file would carry the current
    // time.
    std::filesystem::remove(temp.Path("install/Readme.txt"));
    temp.Write(DataPath("Temp/Update/Files/Readme.txt"), "abc");
    ASSERT_EQ(SetFileTime(WString(temp.Path(DataPath("Temp/Update/Files/Readme.txt"))), 1), true);
    Installed("c", 1);
    EXPECT_EQ(service->DownloadCounts()["common/Readme.txt"], 1);

    std::filesystem::remove(temp.Path("install/Readme.txt"));
    // "abd" has the same length and time as the listed file, so the digest alone can give it away,
    // and the count goes from 1 to 2.
    temp.Write(DataPath("Temp/Update/Files/Readme.txt"), "abd");
    SetFileTime(WString(temp.Path(DataPath("Temp/Update/Files/Readme.txt"))), 1);
    Installed("c", 1);
    EXPECT_EQ(service->DownloadCounts()["common/Readme.txt"], 2);
    EXPECT_EQ(temp.Read("install/Readme.txt"), "abc");
}

TEST_F(Install, ACancelStopsTheDownloadAndLeavesNoPartialFile)
{
    service->Misbehave("download", Misbehaviour::Slow);
    const auto job = Job("stable");
    const auto started = std::chrono::steady_clock::now();
    const auto worker = CreateThread(InstallWorker, job, true);
    // Gives the worker time to get into the slow transfer, so that Cancel interrupts a download
    // and not the start of the job.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    job->Cancel();
    // The job belongs to the worker until it has ended, so the error may be read only after this
    // wait.
    worker->Wait();

    EXPECT_EQ(job->error.ToUtf8String(), "Update canceled.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3000))
        << "the transfer stops without waiting for the reply";
    EXPECT_EQ(FilesIn(DataPath("Temp/Update/Files")), std::set<std::string>{});
}

TEST_F(Install, AFailingScriptIsReportedAndKeepsTheRecordAndTheSettings)
{
    // An older record and older settings are in place before the job. The note key would be lost
    // if the record were rebuilt rather than left alone.
    const nlohmann::json record{{"files", {"Old.txt"}}, {"note", "kept"}};
    SaveUninstallRecord(record);
    settings = {{"installChannel", "beta"}, {"lastUpdateTime", 5}};
    // mkdir -p fails on this file and set -e ends the script there. Preparing the job still
    // succeeds, so the failure shows in CompleteInstall.
    temp.Write("install/Tools", "a file where the script needs a folder");

    const auto job = Prepared(Job("stable"));
    ASSERT_EQ(job->error.ToUtf8String(), "");
    EXPECT_EQ(CompleteInstall(*job, false, stableTime), InstallOutcome::Failed);

    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Installation failed."});
    EXPECT_EQ(LoadJson(UninstallRecordFile()), record);
    EXPECT_EQ(settings, (nlohmann::json{{"installChannel", "beta"}, {"lastUpdateTime", 5}}));
}

TEST_F(Install, AnInstallFolderTheUserCannotWriteRunsTheScriptElevated)
{
    elevatedAnswer = 126; // the administrator's consent was refused
    // Neither missing nor the install folder in it exists, so the user can't write there and the
    // script is run elevated. The 126 comes back in place of a successful exit, so nothing may be
    // recorded.
    const auto job = Prepared(Job("stable", 0, WString(temp.Path("missing/install"))));
    ASSERT_EQ(job->error.ToUtf8String(), "");
    EXPECT_EQ(CompleteInstall(*job, false, stableTime), InstallOutcome::Failed);

    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].elevated);
    EXPECT_FALSE(IsInstalled());
    EXPECT_FALSE(settings.contains("lastUpdateTime"));
}

TEST_F(Install, ShortcutsFollowTheSettingAndTheDesktopFolder)
{
    enum class Desktop
    {
        Folder,
        Missing,
        TheHomeFolder,
    };
    struct Case
    {
        const char* what;
        // null means that the setting is not written at all.
        nlohmann::json desktopShortcut;
        Desktop desktop;
        bool onDesktop;
    };
    const Case cases[] = {
        {"switched off", false, Desktop::Folder, false},
        {"any other value counts as on", "no", Desktop::Folder, true},
        // A user without a desktop gets no shortcut there, and no message about it.
        {"no desktop folder", nullptr, Desktop::Missing, false},
        {"the desktop set to the home folder", nullptr, Desktop::TheHomeFolder, false},
    };
    std::filesystem::create_directories(temp.Path("Home"));
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        boxes.clear();
        std::filesystem::remove_all(temp.Path("Desktop"));
        if (test.desktop == Desktop::Folder)
            std::filesystem::create_directories(temp.Path("Desktop"));
        else if (test.desktop == Desktop::TheHomeFolder)
            std::filesystem::create_directory_symlink(temp.Path("Home"), temp.Path("Desktop"));
        settings = nlohmann::json::object();
        if (!test.desktopShortcut.is_null())
            settings["desktopShortcut"] = test.desktopShortcut;
        Installed("stable", stableTime);
        EXPECT_EQ(boxes, std::vector<std::string>{});
        EXPECT_EQ(temp.Exists("Desktop/Vornek.desktop"), test.onDesktop);
        // Desktop is a link to Home in the last case, so a shortcut written through it would turn
        // up here.
        EXPECT_FALSE(temp.Exists("Home/Vornek.desktop"));
        EXPECT_TRUE(temp.Exists("Data/applications/Vornek.desktop"));
    }
}

TEST_F(Install, ManualModeLeavesAWaitingScriptThatInstallsWhenTheUserRunsIt)
{
    const auto job = Prepared(Job("stable"));
    // true asks for manual mode: patch.sh is written with its wait at the end, and the client does
    // not start it.
    EXPECT_EQ(CompleteInstall(*job, true, stableTime), InstallOutcome::LeftForUser);

    // Nothing is installed or updated before the script has run, in memory or on disk.
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(FilesIn("install"), std::set<std::string>{});
    EXPECT_FALSE(IsInstalled());
    EXPECT_FALSE(TakeInstalledUpdate());
    EXPECT_FALSE(settings.contains("lastUpdateTime"));
    EXPECT_FALSE(settings.contains("installChannel"));
    const std::string script = temp.Read(DataPath("Temp/Update/patch.sh"));
    EXPECT_NE(script.find("\n# Wait for user\n"), std::string::npos);

    // Plays the user's part. The script's last step puts the new record in place, which makes
    // IsInstalled true before the client does anything more.
    EXPECT_EQ(Platform::RunScriptDirectly(temp.Path(DataPath("Temp/Update/patch.sh")), false), 0);
    EXPECT_EQ(FilesIn("install"), stableInstall);
    EXPECT_TRUE(IsInstalled());
    // Carries the update into the settings, saves them and drops installedUpdate from the record,
    // so the second call below finds nothing to take.
    EXPECT_TRUE(TakeInstalledUpdate());
    EXPECT_EQ(settings["lastUpdateTime"], stableTime);
    EXPECT_EQ(settings["installChannel"], "stable");
    EXPECT_EQ(settings["editorInstallPath"], temp.Path("install"));
    EXPECT_EQ(LoadJson(WString(temp.Path(DataPath("clientsettings.json")))), settings) << "saved";
    const nlohmann::json record = LoadJson(WString(temp.Path(DataPath("uninstall.json"))));
    EXPECT_FALSE(record.contains("installedUpdate"));
    EXPECT_TRUE(record["files"].is_array());
    EXPECT_FALSE(TakeInstalledUpdate()) << "taken once";
}

// A script the user runs that stops half-way (a downloaded file gone) records nothing: the older installation and
// its time stay what the settings say.
TEST_F(Install, AManualScriptThatFailsRecordsNothing)
{
    Installed("stable", stableTime);
    const nlohmann::json before = LoadJson(WString(temp.Path(DataPath("uninstall.json"))));
    const auto job = Prepared(Job("beta", stableTime));
    EXPECT_EQ(CompleteInstall(*job, true, betaTime), InstallOutcome::LeftForUser);
    // The mv for this file fails, and set -e ends the script before its last step, the one that
    // replaces the record.
    std::filesystem::remove(temp.Path(DataPath("Temp/Update/Files/Readme.txt")));

    EXPECT_NE(Platform::RunScriptDirectly(temp.Path(DataPath("Temp/Update/patch.sh")), false), 0);
    EXPECT_EQ(LoadJson(WString(temp.Path(DataPath("uninstall.json")))), before);
    EXPECT_FALSE(TakeInstalledUpdate());
    EXPECT_EQ(settings["lastUpdateTime"], stableTime);
    EXPECT_EQ(settings["installChannel"], "stable");
}

TEST_F(Install, UninstallRemovesOnlyTheRecordedFilesAndTheFoldersTheyLeftEmpty)
{
    // This empty folder is older than the install and "Empty Folder" below is younger. Neither
    // held a recorded file, so both must outlive the uninstall.
    std::filesystem::create_directories(temp.Path("install/Projects"));
    Installed("stable", stableTime);
    // Keeps Tools from being empty, so its rmdir fails without ending the script, and the folder
    // stays with the user's file.
    temp.Write("install/Tools/mine.txt", "the user's own");
    std::filesystem::create_directories(temp.Path("install/Empty Folder"));

    EXPECT_EQ(RunUninstall(false), UninstallOutcome::Removed);

    EXPECT_EQ(FilesIn("install"), std::set<std::string>{"Tools/mine.txt"});
    EXPECT_TRUE(temp.Exists("install/Projects")) << "an empty folder the install did not fill stays";
    EXPECT_TRUE(temp.Exists("install/Empty Folder"));
    EXPECT_FALSE(temp.Exists("install/Templates"));
    EXPECT_FALSE(temp.Exists("install/Docs"));
    EXPECT_TRUE(temp.Exists("install"));
    EXPECT_FALSE(temp.Exists("Desktop/Vornek.desktop"));
    EXPECT_FALSE(temp.Exists("Data/applications/Vornek.desktop"));
    EXPECT_FALSE(IsInstalled());
    // The key is set to 0 and not removed. A job given 0 as its last update unpacks every archive
    // again, which a new install needs once the files are gone.
    EXPECT_EQ(settings["lastUpdateTime"], 0);
    EXPECT_FALSE(settings.contains("editorInstallPath"));
    // unzip leaves its archives here after an install, so the uninstall has to clear them away.
    EXPECT_EQ(FilesIn(DataPath("Temp/Update/Files")), std::set<std::string>{});
    EXPECT_EQ(boxes, std::vector<std::string>{});
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].script, temp.Path(DataPath("Temp/Remove/remove.sh")));
}

TEST_F(Install, AFailedUninstallIsReportedAndKeepsTheRecordAndTheSettings)
{
    Installed("stable", stableTime);
    elevatedAnswer = 127;
    // A folder that does not exist can't be written, so the removal is run elevated and gets the
    // answer 127. The copy in before is taken after this change, as the altered path must survive
    // too.
    settings["editorInstallPath"] = temp.Path("not/here");
    const nlohmann::json before = settings;
    const nlohmann::json record = LoadJson(UninstallRecordFile());

    EXPECT_EQ(RunUninstall(false), UninstallOutcome::Failed);

    EXPECT_TRUE(runs.back().elevated);
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Uninstall failed."});
    EXPECT_EQ(LoadJson(UninstallRecordFile()), record);
    EXPECT_EQ(settings, before);
}

TEST_F(Install, UninstallWithoutARecordSaysSoAndChangesNothing)
{
    const std::pair<const char*, std::string> records[] = {
        {"no record", ""}, {"files not a list", R"({"files": "Editor"})"}, {"not JSON", "{files"}};
    for (const auto& [what, text] : records)
    {
        SCOPED_TRACE(what);
        boxes.clear();
        std::filesystem::remove(temp.Path(DataPath("uninstall.json")));
        if (!text.empty())
            temp.Write(DataPath("uninstall.json"), text);
        EXPECT_EQ(RunUninstall(false), UninstallOutcome::NoRecord);
        EXPECT_EQ(boxes, std::vector<std::string>{"Error: Uninstall info was not found for this application. Please "
                                                  "manually delete its folder and shortcut."});
        // The missing record is noticed before a script is made, so no remove.sh is left for the
        // user to run by mistake.
        EXPECT_FALSE(temp.Exists(DataPath("Temp/Remove/remove.sh")));
    }
    EXPECT_TRUE(runs.empty());
}

TEST_F(Install, ManualUninstallLeavesTheScriptForTheUserWhichForgetsTheInstallWhenItHasRun)
{
    Installed("stable", stableTime);
    EXPECT_EQ(RunUninstall(true), UninstallOutcome::LeftForUser);

    // Until the user runs the script the installation is what is on disk.
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_TRUE(IsInstalled());
    EXPECT_EQ(settings["lastUpdateTime"], stableTime);
    EXPECT_EQ(settings["editorInstallPath"], temp.Path("install"));
    EXPECT_EQ(FilesIn("install"), stableInstall);
    EXPECT_EQ(temp.Read(DataPath("Temp/Remove/README.txt")),
              "Run \"remove.sh\" as administrator to uninstall the installation. It's safe to delete this folder "
              "when you are done uninstalling the program.\n");

    EXPECT_EQ(Platform::RunScriptDirectly(temp.Path(DataPath("Temp/Remove/remove.sh")), false), 0);
    EXPECT_EQ(FilesIn("install"), std::set<std::string>{});
    // Nothing else in the client is asked to finish the removal after the script has run, so the
    // script itself has to end the installation.
    EXPECT_FALSE(IsInstalled());
}
