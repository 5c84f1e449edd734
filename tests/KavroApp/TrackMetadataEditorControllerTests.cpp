// The tag editor without its widgets: drafts and their patch items, the baselines loaded from a real
// temporary library, what blocks a save, the save as one audited batch (read back with sqlite3) with
// its button feedback on a manual scheduler, and a failed save that keeps the drafts.
#include "KavroApp/MetadataTools/TrackMetadataEditorController.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Support/Scheduler.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

using namespace kavro;

namespace track_metadata_editor_controller_tests {

// Drives the tag editor's controller as a form would: open a session, change the current draft,
// save, then compare the controller's state with the database rows. Draft diffs are checked first
// on plain values; the fixture's tests then run on a temporary library holding three tracks. Two
// kinds of time are in play: the save's own work finishes on the real event loop, which spinUntil
// pumps, while the button's delays wait on a manual scheduler until a test advances it. A test
// that saves therefore calls saveUntilSpinnerWait before scheduler.advance, or there is no delay
// to release yet.
Track stored()
{
    Track t;
    t.id = 1;
    t.title = u"Old"_qs;
    t.artist = u"Band"_qs;
    t.album = u"Record"_qs;
    t.trackNumber = 3;
    t.year = 1999;
    t.genre = u"Rock"_qs;
    return t;
}

TEST(TrackMetadataEditorDraft, DiffsWriteOnlyWhatTheUserChanged)
{
    Track withLists = stored();
    CanonicalTrackTags tags = CanonicalTrackTags::projectingHotTrack(withLists);
    // The first name holds the list separator. Shown as text the list reads "Earth;Wind; Fire",
    // which would split into three names, so an untouched draft must not be parsed back and taken
    // for an edit.
    tags.artists = {u"Earth;Wind"_qs, u"Fire"_qs};
    tags.subtitle = u"Live"_qs;
    withLists.canonicalTags = tags;

    using D = TrackMetadataEditorDraft;
    // Each case starts from a draft of its baseline, applies edit, and hands check the diff
    // against that same baseline. No item at all means there is nothing to write.
    struct Case {
        const char* name;
        Track baseline;
        std::function<void(D&)> edit;
        std::function<void(const std::optional<MetadataPatchItem>&)> check;
    };
    const auto nothing = [](const std::optional<MetadataPatchItem>& item) { EXPECT_FALSE(item); };
    // Clearing means different things by field: an emptied genre or subtitle is written as an
    // empty string, while an emptied track number or a year such as 224 is left out of the diff.
    // Blanks around a genre are ignored, but blanks around a title count as an edit.
    const Case cases[] = {
        {"untouched", stored(), [](D&) {}, nothing},
        {"untouched, a stored list entry holding ;", withLists, [](D&) {}, nothing},
        {"title in another normal form", stored(), [](D& d) { d.title = u"Old"_qs.normalized(QString::NormalizationForm_D); }, nothing},
        {"cleared genre writes an empty genre", stored(), [](D& d) { d.genre.clear(); },
         [](const auto& item) { ASSERT_TRUE(item); EXPECT_EQ(item->patch.genre, QString()); EXPECT_FALSE(item->canonicalPatch); }},
        {"genre with blanks around it", stored(), [](D& d) { d.genre = u" Rock "_qs; }, nothing},
        {"title with blanks is written as typed", stored(), [](D& d) { d.title = u" Old "_qs; },
         [](const auto& item) { ASSERT_TRUE(item); EXPECT_EQ(item->patch.title, u" Old "_qs); }},
        {"A; ;B;A", stored(), [](D& d) { d.artistsMultiset = u"A; ;B;A"_qs; },
         [](const auto& item) {
             // Splitting "A; ;B;A" drops the blank entry but keeps the order and the repeated A.
             // The list travels in the canonical patch alone, so the plain patch stays empty.
             ASSERT_TRUE(item && item->canonicalPatch);
             EXPECT_EQ(item->canonicalPatch->artists, (QStringList{u"A"_qs, u"B"_qs, u"A"_qs}));
             EXPECT_TRUE(item->patch.isEmpty());
         }},
        {"cleared track number writes nothing", stored(), [](D& d) { d.trackNumberText.clear(); }, nothing},
        {"out-of-range year writes nothing", stored(), [](D& d) { d.yearText = u"224"_qs; }, nothing},
        {"compilation ticked", stored(), [](D& d) { d.isCompilation = true; },
         [](const auto& item) { ASSERT_TRUE(item && item->canonicalPatch); EXPECT_EQ(item->canonicalPatch->isCompilation, true); }},
        {"embed switch alone", stored(), [](D& d) { d.embedArtworkIntoFileIfMissing = true; },
         [](const auto& item) {
             ASSERT_TRUE(item);
             // Comparing against a whole patch with one switch set also proves that no other field
             // came along.
             TrackMetadataPatch only;
             only.embedSiblingCoverArtIntoFileIfMissing = true;
             EXPECT_EQ(item->patch, only);
         }},
        {"cover alone is not the diff's", stored(), [](D& d) { d.artworkEdit = MetadataEditorArtworkEdit::replace("jpeg"); }, nothing},
        {"cleared subtitle writes an empty one", withLists, [](D& d) { d.subtitle.clear(); },
         [](const auto& item) { ASSERT_TRUE(item && item->canonicalPatch); EXPECT_EQ(item->canonicalPatch->subtitle, QString()); }},
    };
    for (const Case& c : cases) {
        // An ASSERT inside a check returns from that lambda only and the loop goes on, so the
        // trace is what names the failing case.
        SCOPED_TRACE(c.name);
        D draft = D::from(c.baseline);
        c.edit(draft);
        c.check(draft.metadataPatchItemDiff(c.baseline));
    }

    EXPECT_EQ(D::from(withLists).artistsMultiset, u"Earth;Wind; Fire"_qs);
    D cleared = D::from(withLists);
    // A lone blank and a lone separator both count as cleared, since no value is left in them. The
    // messages come in the order track number, year, artists, whatever order the fields were
    // emptied in.
    cleared.trackNumberText = u" "_qs;
    cleared.artistsMultiset = u";"_qs;
    cleared.yearText.clear();
    EXPECT_EQ(cleared.clearedFieldMessages(withLists),
              (QStringList{u"Track # can\u2019t be cleared."_qs, u"Year can\u2019t be cleared."_qs, u"Artists can\u2019t be cleared."_qs}));
}

class TrackMetadataEditorControllerTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
        model = std::make_unique<LibraryModel>(Scheduler::main());
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        // Track 2 is stored with number 1500, outside the 1 to 999 the editor accepts; the paging
        // test relies on it.
        sqlite(u"INSERT INTO tracks (id, path, title, artist, album, track_number, year, genre, duration_seconds) VALUES "
               "(1, '/m/1.mp3', 'Old', 'Band', 'Record', 3, 1999, 'Rock', 60),"
               "(2, '/m/2.mp3', 'Second', 'Band', 'Record', 1500, 1999, 'Rock', 60),"
               "(3, '/m/3.mp3', 'Third', 'Band', 'Record', 4, 1999, 'Rock', 60)"_qs);
    }
    void TearDown() override
    {
        // The controller was built on a reference to the model, so it has to go first.
        controller.reset();
        model.reset();
        TemporaryLibraryTest::TearDown();
    }
    // Pumps the event loop until the condition holds, and returns false once the real-time limit
    // has passed. The condition is tested before the deadline, so one that already holds succeeds
    // without pumping. It never advances the manual scheduler, so waiting here for a delayed
    // button change would run into the limit.
    static bool spinUntil(const std::function<bool()>& condition, int milliseconds = 30000)
    {
        QDeadlineTimer deadline(milliseconds);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }
    // Reads the tracks fresh from the repository and passes the index on unchecked, which lets a
    // test give one beyond the end. The session is also set on the model, because that is where a
    // test sees whether the editor has closed.
    void open(QList<qint64> ids, MetadataEditorScope scope = MetadataEditorScope::trackList, int index = 0)
    {
        MetadataEditorSession session;
        for (qint64 id : ids)
            session.tracks.append(model->repository()->fetchTrack(id));
        session.initialIndex = index;
        session.scope = scope;
        model->setMetadataEditorSession(session);
        controller = std::make_unique<TrackMetadataEditorController>(*model, session, settings, scheduler);
        controller->open();
    }
    // Changes a copy and hands it back through setCurrentDraft, so the controller can refuse it,
    // as it does during a save. A current draft must exist, since the result is dereferenced
    // unchecked.
    void edit(const std::function<void(TrackMetadataEditorDraft&)>& change)
    {
        TrackMetadataEditorDraft draft = *controller->currentDraft();
        change(draft);
        controller->setCurrentDraft(draft);
    }
    // Runs the save to the point where it waits out the spinner's second.
    void saveUntilSpinnerWait()
    {
        controller->saveAllChanges();
        // The first pending task marks the end of the background work, so the scheduler must be
        // empty before the save starts. A failed ASSERT leaves this helper only; the calling test
        // carries on.
        ASSERT_TRUE(spinUntil([&] { return scheduler.pendingCount() > 0; }));
    }

    // Only the controller's delays are manual; the model runs on Scheduler::main(). Declared
    // before the controller, the scheduler is destroyed after it.
    ManualScheduler scheduler;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<TrackMetadataEditorController> controller;
};

TEST_F(TrackMetadataEditorControllerTest, EditsSurvivePagingAndOnlyLoadedTracksCount)
{
    open({1, 2, 3}, MetadataEditorScope::trackList, 9); // clamped to the last
    EXPECT_EQ(controller->carouselIndex(), 2);
    controller->setCarouselIndex(0);
    // Visiting a track loads its draft but does not make it a changed one.
    EXPECT_FALSE(controller->hasUnsavedChanges());
    edit([](auto& d) { d.title = u"New"_qs; });
    EXPECT_TRUE(controller->hasUnsavedChanges());
    controller->setCarouselIndex(1);
    EXPECT_EQ(controller->loadedTrack()->id, 2);
    controller->setCarouselIndex(0);
    EXPECT_EQ(controller->currentDraft()->title, u"New"_qs);
    // Tracks 1, 2 and 3 have all been visited by now, yet only the edited one counts.
    EXPECT_EQ(controller->changedTrackCount(), 1);

    // A stored number outside its range blocks the save once that draft is changed.
    controller->setCarouselIndex(1);
    edit([](auto& d) { d.title = u"Second!"_qs; });
    EXPECT_EQ(controller->anyChangedDraftSaveBlockedMessage(), u"Track # must be a number between 1 and 999."_qs);
    // Emptying the field swaps the range message for the cleared one: the stored 1500 is still a
    // value that the save cannot remove.
    edit([](auto& d) { d.trackNumberText.clear(); });
    EXPECT_EQ(controller->anyChangedDraftSaveBlockedMessage(), u"Track # can\u2019t be cleared."_qs);
    // A blocked save is refused within the call itself, so the error can be read at once, with no
    // spinning and no scheduler step.
    controller->saveAllChanges();
    EXPECT_EQ(controller->saveError(), u"Track # can\u2019t be cleared."_qs);
    EXPECT_EQ(controller->saveButtonFeedback(), SaveButtonFeedback::idle);

    // Drops the drafts of both edited tracks, 1 and 2, so the next save finds nothing to write.
    controller->discardAllUnsavedChanges();
    EXPECT_FALSE(controller->hasUnsavedChanges());
    controller->saveAllChanges();
    EXPECT_EQ(controller->saveError(), u"No changes to save."_qs);
}

// The whole list, read once the editor opened on some of its rows, replaces the session's: the
// current track and its draft stay, where the whole list puts it; a list without it changes nothing.
TEST_F(TrackMetadataEditorControllerTest, TheWholeListKeepsTheTrackAndItsDraftWhereTheListPutsIt)
{
    open({1, 2}, MetadataEditorScope::trackList, 1);
    edit([](auto& d) { d.title = u"Edited"_qs; });
    const Track third = model->repository()->fetchTrack(3);
    const QList<Track> held = controller->session().tracks;

    // This list is as long as the held one, so the size alone would not show a swap. The id at
    // index 1 does: it stays 2, where the refused list has 3.
    controller->takeWholeList({held.at(0), third});
    EXPECT_EQ(controller->session().tracks.size(), 2);
    EXPECT_EQ(controller->session().tracks.at(1).id, 2) << "a list without the current track was taken";
    // Track 2 moves from index 1 to index 2 and the carousel follows it, so the same track stays
    // current with its edited title.
    controller->takeWholeList({third, held.at(0), held.at(1)});
    ASSERT_EQ(controller->session().tracks.size(), 3);
    EXPECT_EQ(controller->carouselIndex(), 2);
    EXPECT_EQ(controller->loadedTrack()->id, 2);
    EXPECT_EQ(controller->currentDraft()->title, u"Edited"_qs);
    controller->setCarouselIndex(0);
    EXPECT_EQ(controller->loadedTrack()->id, 3);
    EXPECT_EQ(controller->draft(3).title, u"Third"_qs);
    // Paging to track 3 does not drop the draft of track 2, which is found by track id and not by
    // position.
    EXPECT_EQ(controller->draft(2).title, u"Edited"_qs);
}

TEST_F(TrackMetadataEditorControllerTest, ASaveIsOneAuditedBatchAndAOneTrackEditorClosesAfterIt)
{
    open({1});
    edit([](auto& d) {
        d.title = u"New"_qs;
        d.yearText = u"2024"_qs;
    });
    saveUntilSpinnerWait();
    EXPECT_EQ(controller->saveButtonFeedback(), SaveButtonFeedback::saving);
    // The form is read-only while the save runs.
    edit([](auto& d) { d.title = u"Lost"_qs; });
    EXPECT_EQ(controller->currentDraft()->title, u"New"_qs);
    controller->saveAllChanges(); // a second activation is ignored

    // Releases the spinner's second. Until then the button stays at saving, although the
    // background work is already done.
    scheduler.advance(1.0);
    EXPECT_EQ(controller->saveButtonFeedback(), SaveButtonFeedback::succeeded);
    EXPECT_FALSE(controller->hasUnsavedChanges());
    // Title and year both changed, so one distinct batch id shows that they were written together.
    // MIN only reduces the source column to a single value.
    EXPECT_EQ(sqlite(u"SELECT COUNT(DISTINCT batch_id) || '|' || MIN(source) FROM metadata_patch_audit"_qs), u"1|context_menu_edit"_qs);
    EXPECT_EQ(sqlite(u"SELECT title || '|' || year FROM tracks WHERE id = 1"_qs), u"New|2024"_qs);
    ASSERT_TRUE(model->metadataEditorSession());
    // Success stays on the button for a moment before the session is cleared: it is still there at
    // 1.0 seconds and gone at 1.55.
    scheduler.advance(0.55);
    EXPECT_FALSE(model->metadataEditorSession());
}

TEST_F(TrackMetadataEditorControllerTest, AFailedApplyKeepsTheDraftsAndSaysWhy)
{
    // Title repairs are switched off before the editor opens, and the title is all this draft
    // changes, so the apply is left with nothing to do.
    settings.setStringList(u"metadataFixDisabledRepairFacetKeys"_qs, {u"title"_qs});
    open({1, 3});
    edit([](auto& d) { d.title = u"New"_qs; });
    saveUntilSpinnerWait();
    // A failure waits out the spinner as well; its message is read only after this step.
    scheduler.advance(1.0);
    EXPECT_EQ(controller->saveButtonFeedback(), SaveButtonFeedback::idle);
    EXPECT_EQ(controller->saveError(),
              u"Nothing to apply \u2014 every suggested facet is unchecked under Patch fields to allow fixing."_qs);
    EXPECT_EQ(controller->currentDraft()->title, u"New"_qs);
    EXPECT_TRUE(controller->hasUnsavedChanges());
    EXPECT_EQ(sqlite(u"SELECT title FROM tracks WHERE id = 1"_qs), u"Old"_qs);
}

// An orchestra's album whose every credit adds a soloist: editing one track's artist leaves the
// album named by its album artist, on every track (sqlite3), not by the credit most tracks carry.
TEST_F(TrackMetadataEditorControllerTest, OneTracksArtistEditLeavesTheAlbumNamedByItsAlbumArtist)
{
    sqlite(u"INSERT INTO library_folders (id, path_prefix, bookmark_data, label, sort_order, is_visible)"
           " VALUES (7, '/m', x'00', 'Music', 1, 1)"_qs);
    // Ids run from 101 to 112, clear of the fixture's 1 to 3, and the second argument gives track
    // numbers 1 to 12. Id 103 is therefore Nocturne No. 3.
    for (int n = 1; n <= 12; ++n)
        sqlite(QStringLiteral("INSERT INTO tracks (id, library_folder_id, path, title, artist, album, track_number, year,"
                              " duration_seconds, canonical_tags, browse_album_display_artist) VALUES (%1, 7, '/m/n%1.flac', 'Nocturne No. %2',"
                              " 'Northern Philharmonic; Helena Marsh', 'Nocturnes', %2, 1999, 60, json_object('album', 'Nocturnes',"
                              " 'album_artist', 'Northern Philharmonic', 'artist', 'Northern Philharmonic; Helena Marsh', 'artists',"
                              " json_array('Northern Philharmonic', 'Helena Marsh'), 'genres', json_array(), 'performers', json_array(), 'title', 'Nocturne No. %2', 'track', %2,"
                              " 'year', 1999), 'Northern Philharmonic')")
                   .arg(100 + n)
                   .arg(n));
    open({103});
    // Checked before the edit, because the test means nothing unless the album artist was really
    // read from the stored tags.
    ASSERT_EQ(controller->currentDraft()->albumArtist, u"Northern Philharmonic"_qs);
    edit([](auto& d) { d.artist = u"Helena Marsh"_qs; });
    saveUntilSpinnerWait();
    scheduler.advance(1.0);
    ASSERT_EQ(controller->saveButtonFeedback(), SaveButtonFeedback::succeeded) << controller->saveError().value_or(QString()).toStdString();
    EXPECT_EQ(sqlite(u"SELECT artist FROM tracks WHERE id = 103"_qs), u"Helena Marsh"_qs);
    // DISTINCT folds equal names into one, so a single renamed track would add a second name to
    // the result. The count of 12 shows that no track left the album.
    EXPECT_EQ(sqlite(u"SELECT GROUP_CONCAT(DISTINCT browse_album_display_artist) || '|' || COUNT(*) FROM tracks"
                     " WHERE album = 'Nocturnes'"_qs),
              u"Northern Philharmonic|12"_qs);
}

TEST_F(TrackMetadataEditorControllerTest, AnAlbumCoverReachesEveryTrackAndTheCacheOnlyAfterTheApply)
{
    open({1, 3}, MetadataEditorScope::album);
    EXPECT_TRUE(controller->applyArtworkToAllAlbumTracks());
    EXPECT_TRUE(controller->hasBaseline(3)); // loaded on open, though never shown
    const qint64 revision = model->indexing.artworkRevision();
    // The cover is set once, on the current track, yet both tracks then count as changed and track
    // 3 carries the same bytes. They are not a real image, and the pending item holds them just as
    // given.
    controller->setCurrentArtworkEdit(MetadataEditorArtworkEdit::replace("not really a jpeg"));
    EXPECT_EQ(controller->changedTrackCount(), 2);
    EXPECT_EQ(controller->pendingItem(3)->patch.embeddedCoverArtReplacementJPEG, QByteArray("not really a jpeg"));

    // Another apply holds the tracks: this one stores nothing and says so.
    model->setApplyingMetadataPatchTrackIds({1, 3});
    saveUntilSpinnerWait();
    scheduler.advance(1.0);
    EXPECT_EQ(controller->saveButtonFeedback(), SaveButtonFeedback::idle);
    EXPECT_EQ(controller->saveError(), TrackMetadataEditorController::kSaveFailedMessage);
    EXPECT_EQ(model->indexing.artworkRevision(), revision); // the cache is untouched by a failed save
    EXPECT_EQ(controller->changedTrackCount(), 2);
}

TEST_F(TrackMetadataEditorControllerTest, AFailingAnalysisReadLeavesTheTagsSavable)
{
    // The analysis row cannot be read (its status column is gone); the track itself reads fine.
    sqlite(u"INSERT INTO track_analysis (track_id, status, file_fingerprint) VALUES (1, 'complete', '');"
           "ALTER TABLE track_analysis RENAME COLUMN status TO status_gone"_qs);
    open({1});
    // The error is there straight after opening, before any save, so it comes from the failed
    // analysis read.
    EXPECT_TRUE(controller->saveError().has_value());
    EXPECT_FALSE(controller->loadedAnalysis());
    ASSERT_TRUE(controller->loadedTrack());
    EXPECT_TRUE(controller->hasBaseline(1));
    edit([](auto& d) { d.title = u"New"_qs; });
    EXPECT_TRUE(controller->hasUnsavedChanges());
    // The read error and the reason for blocking a save are kept apart: the first is set here,
    // while the second stays empty and the title edit still yields an item to write.
    EXPECT_FALSE(controller->anyChangedDraftSaveBlockedMessage());
    EXPECT_TRUE(controller->pendingItem(1).has_value());
}

} // namespace track_metadata_editor_controller_tests
