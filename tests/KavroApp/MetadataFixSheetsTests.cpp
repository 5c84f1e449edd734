// The album review sheet and the preview over it, built against the model over a real library of
// MP3 files: the album's rows and counts, the preview's pages and boxes (numbers below 1 refused, a
// track gone since the scan), and the batches both apply, read back with sqlite3 and mutagen.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/MetadataTools/MetadataFixAlbumReviewSheet.h"
#include "KavroApp/DisabledLookProbe.h"
#include "KavroApp/MetadataTools/MetadataFixPreviewSheet.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/AudioFixtures.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

using namespace kavro;

namespace {

using Row = MetadataRepairAggregation::MergedRepairRow;

// Seven tracks are handed over out of order, and each id names its input position, so the expected
// id list reads as the sorted order. Tracks 6 and 7 are identical apart from their ids, which is
// what makes a sort that isn't stable show up.
TEST(MetadataFixAlbumReviewOrder, DiscThenNumberThenTitleAsTheFileManagerSortsThem)
{
    const auto track = [](qint64 id, std::optional<int> disc, std::optional<int> number, const char* title) {
        Track t;
        t.id = id;
        t.discNumber = disc;
        t.trackNumber = number;
        t.title = QString::fromUtf8(title);
        return t;
    };
    const QList<Track> sorted = MetadataFixAlbumReviewSheet::sortedAlbumTracks({
        track(1, 2, 1, "B"), track(2, std::nullopt, 2, "A"), track(3, 1, std::nullopt, "Z"), track(4, 1, 1, "Part 10"),
        track(5, 1, 1, "part 2"), track(6, 1, 3, "Same"), track(7, 1, 3, "Same"),
    });
    // Track 2 has no disc and number 2, so it lands inside disc 1, between the two number 1 tracks
    // and the two number 3 tracks. "part 2" ahead of "Part 10" needs two rules at once: case is
    // ignored, and digits compare as numbers.
    QList<qint64> ids;
    for (const Track& t : sorted)
        ids.append(t.id);
    // No disc counts as 1, no number sorts first, 2 before 10, equal tracks keep their order.
    EXPECT_EQ(ids, (QList<qint64>{3, 5, 4, 2, 6, 7, 1}));
}

TEST(MetadataFixPreviewTexts, RiskLinesAndNumbers)
{
    // The medium text is pinned word for word, while low and high are held to their openings here.
    // The full low text is checked on a real sheet in the paging test.
    EXPECT_EQ(MetadataFixPreviewSheet::riskText(MetadataAutoFixRisk::medium),
              u"Risk: medium \u2014 trims, year alignment, and other heuristics can mis-tag if you skim; verify every slide."_qs);
    EXPECT_TRUE(MetadataFixPreviewSheet::riskText(MetadataAutoFixRisk::low).startsWith(u"Risk: low \u2014"_qs));
    EXPECT_TRUE(MetadataFixPreviewSheet::riskText(MetadataAutoFixRisk::high).startsWith(u"Risk: high \u2014"_qs));
    // An empty value means the text must be refused, not read as zero.
    struct Case {
        const char16_t* text;
        std::optional<qint64> value;
    };
    // A leading plus is allowed, but fractions, grouped digits and trailing letters are not. The
    // last text has twenty digits, more than a qint64 can hold, and must come back empty instead
    // of wrapping or clamping.
    const Case cases[] = {{u"12", 12}, {u"+3", 3}, {u"1", 1}, {u"0", {}}, {u"-1", {}}, {u"3a", {}}, {u"12.5", {}},
                          {u"1 000", {}}, {u"-", {}}, {u"99999999999999999999", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(MetadataFixPreviewSheet::positiveNumber(QString::fromUtf16(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
}

// Gives each test its own library, scanned from four generated MP3 files: three tracks on the
// album "Record" and one on "Other". The tests change it in the database and on disk, so nothing
// may be shared between them.
class MetadataFixSheetsTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
        model = std::make_unique<LibraryModel>(Scheduler::main());
        model->bootstrapCore();
        // A fatal failure here or at the wait below makes GoogleTest skip the test body but still
        // run TearDown, which copes with members not yet built because resetting an empty
        // unique_ptr does nothing.
        ASSERT_TRUE(model->isLibraryCoreReady());
        const QString folder = QDir(media.path()).filePath(u"Record"_qs);
        QDir().mkpath(folder);
        const auto tone = [](const QString& name, const QString& title, const QString& album, const QString& number) {
            return test::AudioFileSpec{name, u"sine=frequency=440:duration=0.3"_qs,
                                       {u"-metadata"_qs, u"title="_qs + title, u"-metadata"_qs, u"artist=Band"_qs,
                                        u"-metadata"_qs, u"album="_qs + album, u"-metadata"_qs, u"track="_qs + number}};
        };
        paths = test::makeAudioFiles(QDir(folder), {tone(u"1.mp3"_qs, u"Intro"_qs, u"Record"_qs, u"1"_qs),
                                                    tone(u"2.mp3"_qs, u"Song"_qs, u"Record"_qs, u"2"_qs),
                                                    tone(u"3.mp3"_qs, u"Outro"_qs, u"Record"_qs, u"3"_qs),
                                                    tone(u"4.mp3"_qs, u"Elsewhere"_qs, u"Other"_qs, u"1"_qs)});
        // The callback alone is not enough to go on: indexing and artwork warming must have ended
        // too, so that the ids read below exist and no scan work overlaps the test.
        bool added = false;
        model->addLibraryFolder(folder, [&] { added = true; });
        ASSERT_TRUE(waitFor([&] { return added && !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); }));
        // Keeps ids parallel to paths: ids[2] is the database id of the file at paths[2]. The
        // tests depend on that pairing when they patch by id and then read the file by path. A
        // path with no row would give 0.
        for (const QString& path : paths)
            ids.append(sqlite(u"SELECT id FROM tracks WHERE path = '%1'"_qs.arg(path)).toLongLong());
        // The environment is built from references to the model, engine and theme, so it has to
        // come last.
        engine = std::make_unique<PlaybackEngine>(output, Scheduler::main());
        theme = std::make_unique<ThemeController>(settings, scheme);
        environment = std::make_unique<BrowseEnvironment>(*model, *engine, *theme);
    }
    void TearDown() override
    {
        // Takes things down in the reverse order of SetUp: the environment goes before the three
        // objects it was given, and the base class cleans up after all of them.
        environment.reset();
        theme.reset();
        engine.reset();
        model.reset();
        TemporaryLibraryTest::TearDown();
    }
    // Starts from an item with an empty patch and lets the callback fill in the fields to change.
    // A callback that does nothing therefore yields a row that suggests nothing. The row and its
    // item carry the same id.
    static Row row(qint64 id, const std::function<void(MetadataPatchItem&)>& change)
    {
        MetadataPatchItem item{id, {}, std::nullopt};
        change(item);
        return Row{id, item};
    }
    // Reads the title from the file's own tags in a separate Python process, so the check does not
    // lean on the application's tag reader. If the script fails, its standard output holds no
    // title and the caller's comparison fails. Trimming drops the newline that print adds.
    static QString mutagenTitle(const QString& path)
    {
        QProcess process;
        process.start(u"/usr/bin/python3"_qs, {u"-c"_qs, u"import sys, mutagen; print(mutagen.File(sys.argv[1], easy=True)['title'][0])"_qs, path});
        EXPECT_TRUE(process.waitForFinished(30000));
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir media;
    QStringList paths;
    QList<qint64> ids;
    std::unique_ptr<LibraryModel> model;
    // This and the colour scheme are plain members, so they outlive the engine and theme built on
    // them, which TearDown has already released.
    OfflineOutput output;
    std::unique_ptr<PlaybackEngine> engine;
    FixedColorSchemeSource scheme;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<BrowseEnvironment> environment;
};

TEST_F(MetadataFixSheetsTest, TheAlbumReviewListsTheAlbumOpensThePreviewAndAppliesOneBatch)
{
    // The third track comes before the second on purpose: the sheet has to list by album order,
    // not by the order of the rows.
    const QList<Row> rows{
        row(ids[0], [](MetadataPatchItem& i) { i.patch.title = u"Intro (Remastered)"_qs; }),
        row(ids[2], [](MetadataPatchItem& i) { i.patch.year = 1994; }),
        row(ids[1], [](MetadataPatchItem&) {}), // changes nothing: counted, not offered
        row(ids[3], [](MetadataPatchItem& i) { i.patch.title = u"Elsewhere (Live)"_qs; }), // not on this album
    };
    QWidget window;
    window.resize(900, 700);
    window.show();
    auto* sheet = new MetadataFixAlbumReviewSheet(*environment, settings, u"Band"_qs, u"Record"_qs, rows, &window);
    sheet->open();
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The two numbers come from different places: 3 is the tracks on the album, 4 is the rows
    // passed in, including the empty one and the one from another album.
    EXPECT_EQ(sheet->findChild<QLabel*>(u"metadataFixAlbumReviewCount"_qs)->text(), u"3 tracks \u00b7 4 with suggestions"_qs);
    // Of the four rows only the empty one drops out. The row for the other album is still part of
    // the batch, as its file title confirms at the end.
    EXPECT_EQ(sheet->applyButton()->text(), u"Apply all 3 suggested patches"_qs);
    const QList<QAbstractButton*> trackRows = sheet->findChildren<QAbstractButton*>(u"metadataFixAlbumReviewTrack"_qs);
    ASSERT_EQ(trackRows.size(), 3);
    QStringList titles;
    QList<bool> enabled;
    for (QAbstractButton* button : trackRows) {
        titles.append(button->accessibleName());
        enabled.append(button->isEnabled());
    }
    EXPECT_EQ(titles, (QStringList{u"Intro"_qs, u"Song"_qs, u"Outro"_qs}));
    // "Song" is listed because it is on the album, but cannot be opened because its patch is
    // empty.
    EXPECT_EQ(enabled, (QList<bool>{true, false, true}));
    EXPECT_FALSE(sheet->findChild<QCheckBox*>(u"metadataFixAlbumReviewWriteToFiles"_qs)->isEnabled()) << "file writes are off in Settings";

    // The preview of one track: one page, no page row; a year below 1 is refused and keeps the stored one.
    QTest::mouseClick(trackRows[2], Qt::LeftButton);
    MetadataFixPreviewSheet* preview = sheet->preview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->windowModality(), Qt::WindowModal);
    EXPECT_EQ(preview->parentWidget(), sheet) << "stacked over the review";
    // isVisibleTo asks about the label's own hidden state, so the answer does not depend on
    // whether the preview is on screen.
    EXPECT_FALSE(preview->findChild<QLabel*>(u"metadataFixPreviewCounter"_qs)->isVisibleTo(preview));
    EXPECT_EQ(preview->findChild<QLabel*>(u"metadataFixPreviewCaption"_qs)->text(), u"Outro \u00b7 Band"_qs);
    EXPECT_EQ(preview->findChild<QLabel*>(u"metadataFixPreviewWritesDisabled"_qs)->text(), u"File tag writes disabled in Settings."_qs);
    const QList<QLineEdit*> boxes = preview->findChildren<QLineEdit*>(u"metadataFixPreviewAfter"_qs);
    ASSERT_EQ(boxes.size(), 1) << "only the year is suggested";
    EXPECT_EQ(boxes[0]->accessibleName(), u"Year"_qs);
    EXPECT_EQ(boxes[0]->text(), u"1994"_qs);
    // The suggested value reads on its box, and fades with it when disabled.
    const test::EnabledAndDisabledLook after = test::enabledAndDisabledLook(*boxes[0]);
    EXPECT_GE(after.enabledContrast, 4.5);
    EXPECT_TRUE(after.fades()) << after.enabledContrast << ":1 enabled, " << after.disabledContrast << ":1 disabled";
    // Selecting first makes the typed text replace the old year instead of adding to it. The
    // refused "-3" blocks approval, yet the draft still holds 1994, the last valid value.
    boxes[0]->selectAll();
    QTest::keyClicks(boxes[0], u"-3"_qs);
    EXPECT_FALSE(preview->approveButton()->isEnabled());
    EXPECT_EQ(preview->draftPatches()[0].patch.year, 1994);
    boxes[0]->selectAll();
    QTest::keyClicks(boxes[0], u"1995"_qs);
    EXPECT_TRUE(preview->approveButton()->isEnabled());
    EXPECT_EQ(preview->draftPatches()[0].patch.year, 1995);
    QTest::keyClick(preview, Qt::Key_Escape);
    // The sheet may let go of the closed preview only once events have run, hence the wait.
    EXPECT_TRUE(waitFor([&] { return !sheet->preview(); }));
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM metadata_patch_audit"_qs), u"0"_qs) << "cancel applies nothing";

    // Apply all, with file writes allowed and asked for.
    settings.setBool(u"libraryMetadataAllowWritingTagsToFiles"_qs, true);
    auto* write = sheet->findChild<QCheckBox*>(u"metadataFixAlbumReviewWriteToFiles"_qs);
    // The setting was switched on while the sheet was already open, and there is no wait in
    // between, so the box has to follow the change at once.
    ASSERT_TRUE(write->isEnabled());
    write->click();
    QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible()) << "closes at once";
    // Applying finishes after the click has returned. The database and the files may be read only
    // once the model has acknowledged the batch.
    ASSERT_TRUE(waitFor([&] { return model->metadataPatchApplyAcknowledgment().has_value(); }));
    // Columns come back joined by a bar: three audit rows, one shared batch id, and a lowest write
    // flag of 1, meaning all three rows asked for file writes.
    EXPECT_EQ(sqlite(u"SELECT count(*), count(DISTINCT batch_id), min(requested_embedded_file_write) FROM metadata_patch_audit "
                     "WHERE source = 'metadata_fix_album_review_batch'"_qs),
              u"3|1|1"_qs);
    EXPECT_EQ(mutagenTitle(paths[0]), u"Intro (Remastered)"_qs);
    EXPECT_EQ(mutagenTitle(paths[3]), u"Elsewhere (Live)"_qs);
    // Still 1994, not the 1995 typed in the preview: cancelling dropped that draft, and the sheet
    // applied its original suggestion.
    EXPECT_EQ(sqlite(u"SELECT year FROM tracks WHERE id = %1"_qs.arg(ids[2])), u"1994"_qs);
}

TEST_F(MetadataFixSheetsTest, PreviewPagesATrackGoneSinceTheScanOnlyOnItsOwnPageAndLeavesItOut)
{
    MetadataFinding finding;
    finding.id = u"trimmableWhitespace|Band|Record"_qs;
    finding.kind = MetadataFindingKind::trimmableWhitespace;
    finding.summary = u"Trim titles"_qs;
    finding.autoFixRisk = MetadataAutoFixRisk::low;
    for (qint64 id : {ids[0], ids[1], ids[2]}) {
        MetadataPatchItem item{id, {}, std::nullopt};
        item.patch.title = u"Trimmed "_qs + QString::number(id);
        finding.suggestedPatches.append(item);
    }
    // Deleted directly in the database after the finding was made, so the finding still carries a
    // patch for a track that no longer exists.
    sqlite(u"DELETE FROM tracks WHERE id = %1"_qs.arg(ids[1]));
    MetadataFixPreviewSheet preview(*environment, settings, finding, true, nullptr);
    preview.show();
    auto* counter = preview.findChild<QLabel*>(u"metadataFixPreviewCounter"_qs);
    // Looks the label up afresh on each call, because it may be absent on a page. A missing label
    // reads as an empty string, which the checks below take as nothing to report.
    const auto state = [&] {
        auto* label = preview.findChild<QLabel*>(u"metadataFixPreviewTrackState"_qs);
        return label ? label->text() : QString();
    };
    EXPECT_EQ(counter->text(), u"1 of 3"_qs);
    EXPECT_EQ(state(), QString()) << "the first track is there";
    QPushButton* next = nullptr;
    QPushButton* prior = nullptr;
    // The buttons are matched by caption, so rewording either one means changing it here as well.
    for (QPushButton* button : preview.findChildren<QPushButton*>()) {
        if (button->text() == u"Next")
            next = button;
        if (button->text() == u"Prior")
            prior = button;
    }
    EXPECT_FALSE(prior->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(counter->text(), u"2 of 3"_qs);
    EXPECT_EQ(state(), u"Track no longer in library"_qs);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(counter->text(), u"3 of 3"_qs);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(state(), QString());
    EXPECT_EQ(preview.findChild<QLabel*>(u"metadataFixPreviewRisk"_qs)->text(),
              u"Risk: low \u2014 still confirm each edited value matches what you expect before approving."_qs);
    // Emptying a title withdraws that change; the rest apply, in page order, without the gone track.
    QLineEdit* title = preview.findChild<QLineEdit*>(u"metadataFixPreviewAfter"_qs);
    // The preview is still on page 3, so this is the title suggested for ids[2].
    title->selectAll();
    QTest::keyClick(title, Qt::Key_Delete);
    // Three patches less the emptied one, ids[2], and the deleted track, ids[1], leave ids[0].
    EXPECT_EQ(preview.itemsToApply().size(), 1);
    EXPECT_EQ(preview.itemsToApply()[0].trackId, ids[0]);
    EXPECT_FALSE(preview.writesToAudioFiles()) << "asked for, but not allowed in Settings";
    QTest::mouseClick(preview.approveButton(), Qt::LeftButton);
    EXPECT_FALSE(preview.isVisible());
    ASSERT_TRUE(waitFor([&] { return model->metadataPatchApplyAcknowledgment().has_value(); }));
    // The source is a fixed prefix followed by the finding's id, which has bars of its own. The
    // last two fields are the track id and the write flag, 0 because Settings did not allow
    // writing. A single line also shows that neither of the other tracks was recorded.
    EXPECT_EQ(sqlite(u"SELECT source, track_id, requested_embedded_file_write FROM metadata_patch_audit"_qs),
              u"metadata_fix_carousel|trimmableWhitespace|Band|Record|%1|0"_qs.arg(ids[0]));
}

} // namespace
