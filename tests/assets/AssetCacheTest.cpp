/*
 * Checks how loading by path works with the asset cache: which loads share an object, when an
 * entry goes away, and what a failed load prints. The fixture writes two small files for each
 * test, and the helpers load them through Core::LoadAssetOfKind as one of two local kinds. Object
 * identity, the reload counter and FindCachedAsset then show whether the cache was used. Printed
 * lines come from the shared recorder, which is cleared before each test.
 */
#include "AssetTestSupport.h"
#include "ZipFixtures.h"

#include "assets/AssetLoading.h"
#include "core/Paths.h"
#include "core/Print.h"

#include <gtest/gtest.h>

using namespace Vornek;
using AssetTests::PrintedLines;

namespace
{
    // An asset kind that "reads" any existing file and counts its reloads.
    class Note : public Asset
    {
    public:
        // Counts the call before reading, so a failed read counts too. An empty file gives false,
        // since only content longer than zero bytes is a success.
        bool Reload(LoadFlags flags) override
        {
            ++reloads;
            if ((flags & LOAD_QUIET) == 0)
                Print(u"Loading note \"" + Core::ShownPath(path) + u"\"");
            return ZipFixtures::ReadWholeFile(path.ToUtf8String()).size() > 0;
        }
        bool Load(std::shared_ptr<Stream>, LoadFlags) override { return false; }
        std::shared_ptr<Asset> Copy() override { return nullptr; }
        int reloads = 0;
    };

    // Adds nothing to Note but a separate type, so the two kinds differ only in what the cache can
    // tell apart.
    class Other : public Note
    {
    };

    std::shared_ptr<Note> LoadNote(const WString& path, LoadFlags flags = LOAD_DEFAULT)
    {
        return Core::LoadAssetOfKind<Note>(path, flags, {.errortext = u"Error: Failed to load note "});
    }

    std::shared_ptr<Other> LoadOther(const WString& path, LoadFlags flags = LOAD_DEFAULT)
    {
        return Core::LoadAssetOfKind<Other>(path, flags, {.errortext = u"Error: Failed to load other "});
    }

    class AssetCacheTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            PrintedLines::Get().Clear();
            // The two names need a file system that respects case; on one that folds case the
            // second write would replace the first.
            ZipFixtures::WriteWholeFile(folder / "a.txt", "lower");
            ZipFixtures::WriteWholeFile(folder / "A.txt", "upper");
            lower = WString((folder / "a.txt").string());
            upper = WString((folder / "A.txt").string());
        }

        ZipFixtures::TempFolder folder;
        WString lower;
        WString upper;
    };
}

TEST_F(AssetCacheTest, SecondLoadReturnsTheLiveObjectUnmanagedLoadsBypassTheCache)
{
    const auto first = LoadNote(lower);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, lower);
    EXPECT_EQ(LoadNote(lower), first);
    EXPECT_EQ(first->reloads, 1);
    const auto unmanaged = LoadNote(lower, LOAD_UNMANAGED);
    ASSERT_TRUE(unmanaged);
    EXPECT_NE(unmanaged, first);
    EXPECT_EQ(FindCachedAsset(lower), first);
}

TEST_F(AssetCacheTest, FilesThatDifferOnlyInCaseAreDifferentAssets)
{
    const auto small = LoadNote(lower);
    const auto capital = LoadNote(upper);
    ASSERT_TRUE(small && capital);
    EXPECT_NE(small, capital);
    EXPECT_EQ(FindCachedAsset(lower), small);
    EXPECT_EQ(FindCachedAsset(upper), capital);
}

TEST_F(AssetCacheTest, ARelativePathFindsTheEntryOfItsAbsoluteForm)
{
    const auto note = LoadNote(lower);
    const WString previous = CurrentDir();
    ASSERT_TRUE(ChangeDir(WString(folder.Path().string())));
    const auto again = LoadNote(u"./a.txt");
    // The current folder belongs to the whole process, so it is put back before the result is
    // checked.
    ChangeDir(previous);
    EXPECT_EQ(again, note);
}

TEST_F(AssetCacheTest, ReleasedAssetsAreReadAfresh)
{
    auto first = LoadNote(lower);
    ASSERT_TRUE(first);
    const Note* address = first.get();
    // Drops the test's only reference. The cache must not keep the object alive, so the lookup
    // that follows finds nothing.
    first.reset();
    EXPECT_FALSE(FindCachedAsset(lower));
    const auto second = LoadNote(lower);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->reloads, 1);
    (void)address;
}

TEST_F(AssetCacheTest, ACachedAssetOfAnotherKindGivesNothing)
{
    const auto note = LoadNote(lower);
    ASSERT_TRUE(note);
    EXPECT_FALSE(LoadOther(lower));
    EXPECT_EQ(FindCachedAsset(lower), note);
}

TEST_F(AssetCacheTest, FailuresPrintTheKindsLineUnlessQuietAndLeaveNoEntry)
{
    const WString missing = WString((folder / "missing.txt").string());
    EXPECT_FALSE(LoadNote(missing));
    EXPECT_TRUE(PrintedLines::Get().Contains("Error: Failed to load note \"" + missing.ToUtf8String() + "\""));
    EXPECT_FALSE(FindCachedAsset(missing));
    PrintedLines::Get().Clear();
    EXPECT_FALSE(LoadNote(missing, LOAD_QUIET));
    EXPECT_TRUE(PrintedLines::Get().Lines().empty());
    // An empty path fails without a line even though LOAD_QUIET is not given.
    EXPECT_FALSE(LoadNote(u""));
    EXPECT_TRUE(PrintedLines::Get().Lines().empty());
}

TEST_F(AssetCacheTest, ShownPathsDropTheCurrentFolder)
{
    const WString previous = CurrentDir();
    ASSERT_TRUE(ChangeDir(WString(folder.Path().string())));
    EXPECT_FALSE(LoadNote(u"sub/none.txt"));
    ChangeDir(previous);
    EXPECT_TRUE(PrintedLines::Get().Contains("Error: Failed to load note \"sub/none.txt\""));
}

TEST_F(AssetCacheTest, UnloadLeavesANewerEntryOfThePathInPlace)
{
    const auto old = LoadNote(lower);
    ASSERT_TRUE(old);
    const auto newer = LoadNote(lower, LOAD_UNMANAGED);
    // The unmanaged object bypassed the cache when it was loaded; adding it by hand makes it take
    // over the entry that old held.
    newer->AddToCache();
    EXPECT_EQ(FindCachedAsset(lower), newer);
    old->Unload();
    EXPECT_TRUE(old->path.empty());
    // Unloading old clears its own path but must not remove an entry that now points to another
    // object.
    EXPECT_EQ(FindCachedAsset(lower), newer);
    newer->Unload();
    EXPECT_FALSE(FindCachedAsset(lower));
}
