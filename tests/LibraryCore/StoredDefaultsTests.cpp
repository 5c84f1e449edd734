// The starting values the library core's records and services take when nothing sets them.
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Indexing/IndexingTimelineRecorder.h"
#include "LibraryCore/Indexing/LibraryFolderStore.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/TrackCanonicalTagPatch.h"
#include "LibraryCore/Support/Clock.h"

#include <gtest/gtest.h>

using namespace kavro;

TEST(StoredDefaults, EmptyTagPatchChangesNothing)
{
    // Title, artists and the flag are filled in so that a patch which cleared any of them would
    // show.
    CanonicalTrackTags tags;
    tags.title = QStringLiteral("Song");
    tags.artists = {QStringLiteral("A"), QStringLiteral("B")};
    tags.isCompilation = true;
    CanonicalTrackTags patched = tags;
    patched.apply(TrackCanonicalTagPatch());
    EXPECT_EQ(patched, tags);
}

TEST(StoredDefaults, ServicesStartWithTheirFixedValues)
{
    // Pins the limits and the settings key, so changing one has to be done here as well.
    EXPECT_EQ(ArtworkCache::kJpegDataCacheLimit, 256);
    EXPECT_EQ(ArtworkCache::kImageCacheLimit, 256);
    EXPECT_EQ(ArtworkCache::kPreviewImageCacheLimit, 384);
    EXPECT_EQ(LibraryFolderStore::key, u"libraryFolderBookmarks");
    // Seconds since 1 January 2001 UTC, taken when the recorder is made.
    const ManualClock clock(QDateTime(QDate(2001, 1, 2), QTime(0, 0, 30), Qt::UTC));
    const IndexingTimelineRecorder recorder(clock);
    EXPECT_DOUBLE_EQ(recorder.started(), 86430.0);
    // Nothing has been recorded yet, so the snapshot must not hold the start itself.
    EXPECT_TRUE(recorder.snapshot().isEmpty());
}
