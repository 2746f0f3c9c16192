/*
 * Exercises the file system watcher on real temporary folders and compares the events it emits
 * with expected sets. Watch attaches listeners that pass a shared Recorder, Record copies each
 * event into it, and Settle calls Update until the expected events have arrived. Tests start
 * watching before the action under test and clear the recorder between steps, since it keeps
 * collecting. Listeners live in the core state and keep watchers alive, so replacing that state is
 * what releases them.
 */
#include "io/FileSystemWatcher.h"

#include "core/CoreState.h"
#include "core/Events.h"
#include "core/Print.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <tuple>

using namespace Vornek;
namespace fs = std::filesystem;

namespace
{
    // An event as the tests compare it: id, text, data.
    using Seen = std::tuple<int, std::string, int>;

    // Derives from Object so that it can travel as a listener's extra argument. The set drops the
    // order and folds repeats, so several identical change events for one write count as one.
    struct Recorder : Object
    {
        std::set<Seen> seen;
        std::vector<std::string> printed;
    };

    // The cast is unchecked: whoever registers this listener must pass a Recorder as the extra
    // object.
    bool Record(const Event& event, std::shared_ptr<Object> extra)
    {
        static_cast<Recorder&>(*extra).seen.insert({event.id, event.text.ToUtf8String(), event.data});
        return false;
    }

    bool RecordPrint(const Event& event, std::shared_ptr<Object> extra)
    {
        static_cast<Recorder&>(*extra).printed.push_back(event.text.ToUtf8String());
        return false;
    }

    Seen Created(const std::string& path) { return {EVENT_FILECREATE, path, 0}; }
    Seen Deleted(const std::string& path) { return {EVENT_FILEDELETE, path, 0}; }
    Seen Changed(const std::string& path) { return {EVENT_FILECHANGE, path, 0}; }
    // The text is the new path directly followed by the old one, and data is the length of the new
    // path in WString units, which is where to cut. Renaming /t/a to /t/b gives "/t/b/t/a" with
    // data 4.
    Seen Renamed(const std::string& to, const std::string& from)
    {
        return {EVENT_FILERENAME, to + from, static_cast<int>(WString(to).size())};
    }

    class FileSystemWatcherTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            Core::ReplaceCoreState(nullptr);
            recorder = std::make_shared<Recorder>();
            ListenEvent(EVENT_PRINT, nullptr, RecordPrint, recorder);
        }

        // The listeners hold the watchers; a fresh state lets them go.
        void TearDown() override { Core::ReplaceCoreState(nullptr); }

        // Returns null when the folder can't be watched, and then registers nothing. All watchers
        // of a test share one recorder, so a test with two of them has to clear it in between.
        std::shared_ptr<FileSystemWatcher> Watch(const std::string& path, bool subtree = true)
        {
            auto watcher = CreateFileSystemWatcher(WString(path), subtree);
            if (watcher)
            {
                for (const EventId id : {EVENT_FILECREATE, EVENT_FILEDELETE, EVENT_FILERENAME, EVENT_FILECHANGE})
                    ListenEvent(id, watcher, Record, recorder);
            }
            return watcher;
        }

        // Updates until every expected event arrived (at most ten seconds), then once more for stragglers.
        const std::set<Seen>& Settle(FileSystemWatcher& watcher, const std::set<Seen>& expected)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < deadline)
            {
                watcher.Update();
                // The sets are sorted, as std::includes requires. Extra events don't prolong the
                // wait; the caller's equality check finds them. With nothing expected, the loop
                // ends after the first Update.
                if (std::includes(recorder->seen.begin(), recorder->seen.end(), expected.begin(), expected.end()))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            watcher.Update();
            // This is the recorder's live set, not a copy, so clearing the recorder empties the
            // caller's reference too.
            return recorder->seen;
        }

        Testing::TempFolder temp;
        std::shared_ptr<Recorder> recorder;
    };
}

TEST_F(FileSystemWatcherTest, CreatingChangingAndDeletingAFileGiveTheirEvents)
{
    auto watcher = Watch(temp.Path());
    ASSERT_TRUE(watcher);
    const std::string file = temp.Write("a.txt", "hello");
    // Writing content gives a change as well as a creation. The tests that write an empty file
    // expect the creation alone.
    std::set<Seen> expected = {Created(file), Changed(file)};
    EXPECT_EQ(Settle(*watcher, expected), expected);

    recorder->seen.clear();
    fs::remove(file);
    expected = {Deleted(file)};
    EXPECT_EQ(Settle(*watcher, expected), expected);
}

TEST_F(FileSystemWatcherTest, RenameIsOneEventWithNewPathThenOldPath)
{
    // Made before the watch starts, so its creation is not among the events.
    const std::string a = temp.Write("a", "");
    auto watcher = Watch(temp.Path());
    ASSERT_TRUE(watcher);
    const std::string b = temp.Path("b");
    fs::rename(a, b);
    const std::set<Seen> expected = {Renamed(b, a)};
    EXPECT_EQ(Settle(*watcher, expected), expected);
}

TEST_F(FileSystemWatcherTest, SubfoldersAreWatchedOnlyWithTheSubtreeFlag)
{
    temp.MakeFolder("sub");
    auto deep = Watch(temp.Path());
    auto shallow = Watch(temp.Path(), false);
    ASSERT_TRUE(deep && shallow);
    const std::string file = temp.Write("sub/x", "");
    const std::set<Seen> expected = {Created(temp.Path() + "/sub/x")};
    EXPECT_EQ(Settle(*deep, expected), expected);
    // The deep watcher has already reported the file into the shared recorder. After clearing,
    // anything that appears would come from the shallow one.
    recorder->seen.clear();
    EXPECT_EQ(Settle(*shallow, {}), std::set<Seen>{});
}

TEST_F(FileSystemWatcherTest, FoldersMadeAfterTheStartAreWatchedWithWhatTheyHold)
{
    auto watcher = Watch(temp.Path());
    ASSERT_TRUE(watcher);
    // The whole chain and the file exist before the first Update, so the watcher has to look
    // inside a new folder for things made before it was being watched.
    temp.MakeFolder("n1/n2/n3");
    const std::string early = temp.Write("n1/n2/n3/early", "");
    std::set<Seen> expected = {Created(temp.Path("n1")), Created(temp.Path("n1/n2")), Created(temp.Path("n1/n2/n3")),
                               Created(early)};
    const std::set<Seen>& seen = Settle(*watcher, expected);
    // Inclusion is enough in this step; the later file is checked for equality.
    EXPECT_TRUE(std::includes(seen.begin(), seen.end(), expected.begin(), expected.end()));

    recorder->seen.clear();
    // Shows that the innermost folder is now watched itself and was not just scanned once.
    const std::string late = temp.Write("n1/n2/n3/late", "");
    expected = {Created(late)};
    EXPECT_EQ(Settle(*watcher, expected), expected);
}

TEST_F(FileSystemWatcherTest, MovesAcrossTheWatchedTreeAreCreationsAndDeletions)
{
    // This second folder is not watched, so each move shows the watcher one side and cannot be
    // paired into a rename. The moves need both folders on one file system, because a rename
    // cannot cross to another.
    Testing::TempFolder outside;
    const std::string incoming = outside.Write("in", "");
    const std::string outgoing = temp.Write("out", "");
    auto watcher = Watch(temp.Path());
    ASSERT_TRUE(watcher);
    fs::rename(incoming, temp.Path("in"));
    fs::rename(outgoing, outside.Path("out"));
    const std::set<Seen> expected = {Created(temp.Path("in")), Deleted(outgoing)};
    EXPECT_EQ(Settle(*watcher, expected), expected);
}

TEST_F(FileSystemWatcherTest, RenamedFolderReportsLaterChangesUnderItsNewName)
{
    temp.MakeFolder("old");
    auto watcher = Watch(temp.Path());
    ASSERT_TRUE(watcher);
    fs::rename(temp.Path("old"), temp.Path("new"));
    std::set<Seen> expected = {Renamed(temp.Path("new"), temp.Path("old"))};
    EXPECT_EQ(Settle(*watcher, expected), expected);

    recorder->seen.clear();
    // The watcher must have replaced the folder's stored path, or this file would be reported
    // under old.
    const std::string file = temp.Write("new/f", "");
    expected = {Created(file)};
    EXPECT_EQ(Settle(*watcher, expected), expected);
}

TEST_F(FileSystemWatcherTest, TrailingSlashGivesTwoSlashes)
{
    // The watched path is kept as given and joined to the name with a slash, so no normalising
    // takes place.
    auto watcher = Watch(temp.Path() + "/");
    ASSERT_TRUE(watcher);
    temp.Write("f", "");
    const std::set<Seen> expected = {Created(temp.Path() + "//f")};
    EXPECT_EQ(Settle(*watcher, expected), expected);
}

TEST_F(FileSystemWatcherTest, NothingToWatchGivesNoWatcher)
{
    EXPECT_EQ(CreateFileSystemWatcher(WString(temp.Path("missing"))), nullptr);
    // An existing path is not enough: a regular file is refused just like a missing path.
    EXPECT_EQ(CreateFileSystemWatcher(WString(temp.Write("file", "x"))), nullptr);
}

TEST_F(FileSystemWatcherTest, TimerDrivesTheWatcherAndItsTicksStayOutOfTheQueue)
{
    auto watcher = Watch(temp.Path());
    ASSERT_TRUE(watcher);
    std::weak_ptr<FileSystemWatcher> weak = watcher;
    watcher.reset();
    EXPECT_FALSE(weak.expired()) << "the timer's listener keeps the watcher";

    const std::string file = temp.Write("ticked", "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Nothing here calls Update, so the event has to come from the timer's ticks. The loop ends at
    // the first event or after 15 seconds.
    while (recorder->seen.empty() && std::chrono::steady_clock::now() < deadline)
    {
        EXPECT_FALSE(PeekEvent()) << "neither ticks nor recorded events are queued";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(recorder->seen, std::set<Seen>{Created(file)});
}

TEST_F(FileSystemWatcherTest, LuaCreatesWatchersThatCarryFields)
{
    sol::state lua;
    lua.open_libraries();
    FileSystemWatcher::BindClass(&lua);
    lua.set("folder", temp.Path());
    lua.script("w = CreateFileSystemWatcher(folder, false) w.note = 'mine'");
    // Declared after the Lua state, so this reference is released before the state is destroyed.
    auto watcher = lua.get<std::shared_ptr<FileSystemWatcher>>("w");
    ASSERT_TRUE(watcher);
    EXPECT_FALSE(watcher->WatchesSubtree());
    EXPECT_EQ(lua.script("return w.note").get<std::string>(), "mine");
    EXPECT_TRUE(lua.script("return CreateFileSystemWatcher(folder .. '/none') == nil").get<bool>());
    EXPECT_TRUE(lua.script("return FileSystemWatcherClass.new() ~= nil").get<bool>());
    lua.script("w = nil");
    Core::ReplaceCoreState(nullptr); // the listeners hold Lua's watcher before the state closes
}

TEST(FileSystemWatcherSlow, OverflowIsReportedAsAChangeOfTheFolder)
{
    Core::ReplaceCoreState(nullptr);
    Testing::TempFolder temp;
    auto recorder = std::make_shared<Recorder>();
    ListenEvent(EVENT_PRINT, nullptr, RecordPrint, recorder);
    auto watcher = CreateFileSystemWatcher(WString(temp.Path()), false);
    ASSERT_TRUE(watcher);
    // Records changes only, so the thousands of creations don't fill the set.
    ListenEvent(EVENT_FILECHANGE, watcher, Record, recorder);

    // Fallback for when the kernel's queue limit cannot be read.
    int limit = 16384;
    if (std::FILE* setting = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r"))
    {
        if (std::fscanf(setting, "%d", &limit) != 1)
            limit = 16384;
        std::fclose(setting);
    }
    // Makes limit + 11 files without calling Update, each giving at least one event, so the kernel
    // queue overflows and drops some.
    for (int i = 0; i <= limit + 10; ++i)
    {
        if (std::FILE* made = std::fopen(temp.Path("f" + std::to_string(i)).c_str(), "w"))
            std::fclose(made);
    }
    watcher->Update();
    // Lost events can't be named, so the folder itself is reported as changed, along with a
    // printed warning.
    EXPECT_TRUE(recorder->seen.count(Changed(temp.Path())));
    ASSERT_FALSE(recorder->printed.empty());
    EXPECT_EQ(recorder->printed.back(), "Warning: Some changes in \"" + temp.Path() + "\" were not reported.");
    Core::ReplaceCoreState(nullptr);
}
