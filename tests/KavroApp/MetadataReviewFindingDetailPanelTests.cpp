// The metadata review's finding page over a real library: the sections a finding gets, the cap of
// 12 cards and 24 compared tracks with their captions, what the cards and rows say, one track read
// per finding, and the buttons (apply, keep my spelling, the artwork retry) with the scan gate.
// Also the kind labels and breakdown, the facet order, the blank-value dash and the text cutting.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/MetadataTools/MetadataPatchActionBanner.h"
#include "KavroApp/MetadataTools/MetadataPatchPreviewCard.h"
#include "KavroApp/MetadataTools/MetadataReviewBadges.h"
#include "KavroApp/MetadataTools/MetadataReviewFindingDetailPanel.h"
#include "KavroApp/MetadataTools/MetadataReviewFindingDetailViews.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/PreferredGenreStore.h"
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/AudioFixtures.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>

using namespace kavro;

namespace {

// Sets the title and no other field, so a test that needs a second facet adds it to the returned
// item.
MetadataPatchItem titlePatch(qint64 trackId, const QString& title)
{
    MetadataPatchItem item;
    item.trackId = trackId;
    item.patch.title = title;
    return item;
}

// Keeps the order of touchedKeys, so the expected lists below check both the order of the facets
// and their display names.
QStringList facetTitles(const MetadataPatchItem& item)
{
    QStringList titles;
    for (const QString& key : MetadataReviewPatchPreviewCard::touchedKeys(item))
        titles.append(MetadataRepairAggregation::facetTitle(key));
    return titles;
}

TEST(MetadataReviewTexts, KindLabelsAndBreakdown)
{
    // Two kinds with one label would fold into one entry and leave the set short. A newly added
    // kind changes the number as well, so the count below has to move with the list of kinds.
    QSet<QString> labels;
    for (MetadataFindingKind kind : allMetadataFindingKinds())
        labels.insert(sidebarLabel(kind));
    EXPECT_EQ(labels.size(), 42) << "every kind has its own label";
    EXPECT_EQ(sidebarLabel(MetadataFindingKind::canonicalCalendarYearVersusReleaseDate), u"`year` vs `release_date`"_qs);
    EXPECT_EQ(sidebarLabel(MetadataFindingKind::artistTitleStemSuggestion), u"Artist\u2013title stem"_qs);

    const auto finding = [](MetadataFindingKind kind, const QString& id) {
        MetadataFinding f;
        f.kind = kind;
        f.id = id;
        return f;
    };
    // A case-sensitive order would put "Missing year" (capital M) before the backquote.
    const QList<MetadataFinding> three = {finding(MetadataFindingKind::missingYearOnTracks, u"a"_qs),
                                          finding(MetadataFindingKind::canonicalCalendarYearVersusReleaseDate, u"b"_qs),
                                          finding(MetadataFindingKind::missingYearOnTracks, u"c"_qs)};
    // Three findings fold into two pairs. The missing year comes first in the input and has the
    // higher count, yet it is listed second, so the order follows neither first appearance nor
    // count. Ignoring case, the backquote (0x60) sorts before "m" (0x6D).
    const auto breakdown = MetadataReviewKindBreakdown::of(three);
    ASSERT_EQ(breakdown.size(), 2);
    EXPECT_EQ(breakdown[0], std::pair(MetadataFindingKind::canonicalCalendarYearVersusReleaseDate, 1));
    EXPECT_EQ(breakdown[1], std::pair(MetadataFindingKind::missingYearOnTracks, 2));
    EXPECT_EQ(MetadataReviewKindBreakdown::issueCountText(three.size()) + u" \u00b7 "_qs
                  + MetadataReviewKindBreakdown::kindCountText(breakdown.size()),
              u"3 issues \u00b7 2 kinds"_qs);
    // A count of one takes the singular in both texts.
    const auto one = MetadataReviewKindBreakdown::of({three[0]});
    EXPECT_EQ(MetadataReviewKindBreakdown::issueCountText(1) + u" \u00b7 "_qs + MetadataReviewKindBreakdown::kindCountText(one.size()),
              u"1 issue \u00b7 1 kind"_qs);
    EXPECT_TRUE(MetadataReviewKindBreakdown::of({}).isEmpty());

    EXPECT_EQ(MetadataReviewRiskBadge::riskText(MetadataAutoFixRisk::medium), u"Medium"_qs);
    EXPECT_NE(MetadataReviewVerdictColor::red(ColorScheme::Light), MetadataReviewVerdictColor::red(ColorScheme::Dark));
}

TEST(MetadataReviewTexts, FacetOrderDashAndDetailLines)
{
    MetadataPatchItem titleAndArtist = titlePatch(1, u"T"_qs);
    titleAndArtist.patch.artist = u"A"_qs;
    // Touching the artist also lists "Artists", so one field can give two rows. The title was set
    // first but comes last: the order is not that of the assignments.
    EXPECT_EQ(facetTitles(titleAndArtist), (QStringList{u"Artist"_qs, u"Artists"_qs, u"Title"_qs}));
    MetadataPatchItem genre;
    genre.patch.genre = u"Rock"_qs;
    EXPECT_EQ(facetTitles(genre), (QStringList{u"Genre"_qs, u"Genres"_qs}));
    MetadataPatchItem titleAndAlbum = titlePatch(1, u"T"_qs);
    titleAndAlbum.patch.album = u"B"_qs;
    EXPECT_EQ(facetTitles(titleAndAlbum), (QStringList{u"Album"_qs, u"Title"_qs}));
    EXPECT_TRUE(MetadataReviewPatchPreviewCard::touchedKeys(MetadataPatchItem{}).isEmpty());

    // Text of nothing but white space counts as blank, just like empty text. Other values are
    // trimmed at both ends before they are shown.
    EXPECT_EQ(MetadataReviewFacetChangeRow::display(u"  \n\t"_qs), u"\u2014"_qs);
    EXPECT_EQ(MetadataReviewFacetChangeRow::display(u""_qs), u"\u2014"_qs);
    EXPECT_EQ(MetadataReviewFacetChangeRow::display(u"\n Rock \t"_qs), u"Rock"_qs);

    // CR LF, a lone CR, U+2028 and U+0085 each end a line. Lines left blank after trimming are
    // dropped, so the two in the middle vanish and "second" loses its spaces.
    EXPECT_EQ(MetadataReviewFindingDetailPanel::detailLines(u"First line\r\n\r\n   \n  second  \u2028third\rfourth\u0085"_qs),
              (QStringList{u"First line"_qs, u"second"_qs, u"third"_qs, u"fourth"_qs}));
    EXPECT_TRUE(MetadataReviewFindingDetailPanel::detailLines(u" \r\n "_qs).isEmpty());

    MetadataFinding finding;
    finding.id = u"abc"_qs;
    // Without tracks the separator still follows the id.
    EXPECT_EQ(MetadataReviewFindingDetailPanel::loadFingerprint(finding), u"abc|"_qs);
    finding.affectedTrackIds = {7, 3};
    finding.suggestedPatches = {titlePatch(7, u"x"_qs)};
    // The track ids of the affected tracks and of the patches are merged, sorted and listed once:
    // 7 and 3 with a patch on 7 give "3,7". The order in which a finding names its tracks
    // therefore makes no difference.
    EXPECT_EQ(MetadataReviewFindingDetailPanel::loadFingerprint(finding), u"abc|3,7"_qs);

    EXPECT_EQ(MetadataReviewFindingDetailPanel::trackCountText(1), u"1 track"_qs);
    EXPECT_EQ(MetadataReviewFindingDetailPanel::trackCountText(2), u"2 tracks"_qs);
    EXPECT_EQ(MetadataReviewFindingDetailPanel::patchCountText(1), u"1 patch"_qs);
    EXPECT_EQ(MetadataReviewFindingDetailPanel::patchCountText(3), u"3 patches"_qs);
}

// Thirteen real tracks of one album are indexed for each test. That is one more than the twelve
// cards the page shows, and going round the list gives enough entries to pass the cap of 24
// compared tracks.
class MetadataReviewFindingDetailPanelTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        // Recorded before the model exists, so that adding the folder below finds the import
        // choice already made.
        settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
        model = std::make_unique<LibraryModel>(Scheduler::main());
        model->bootstrapCore();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may rely on a
        // ready library. TearDown still runs, and resetting the pointers that were never filled
        // does no harm.
        ASSERT_TRUE(model->isLibraryCoreReady());
        const QString folder = QDir(media.path()).filePath(u"Album"_qs);
        QDir().mkpath(folder);
        QList<test::AudioFileSpec> specs;
        // The number is padded to two digits, t00 to t12, so the order by name is the order by
        // number. No file gets a cover, and all of them share artist, album and genre.
        for (int i = 0; i < 13; ++i)
            specs.append({u"t%1.mp3"_qs.arg(i, 2, 10, QChar(u'0')), u"sine=frequency=440:duration=0.3"_qs,
                          {u"-metadata"_qs, u"title=Song %1"_qs.arg(i), u"-metadata"_qs, u"artist=Band"_qs, u"-metadata"_qs,
                           u"album=Blue"_qs, u"-metadata"_qs, u"genre=HIP HOP"_qs}});
        paths = test::makeAudioFiles(QDir(folder), specs);
        bool added = false;
        model->addLibraryFolder(folder, [&] { added = true; });
        // The callback alone is not enough: indexing and the warming of covers must also have
        // ended. Otherwise a cover that a test puts in the folder later could be found by this
        // first pass, and the retry would prove nothing.
        ASSERT_TRUE(waitFor([&] { return added && !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); }));
        // Keeps ids in step with paths, so ids[i] is the track titled "Song i". The tests count on
        // that when they compare titles.
        for (const QString& path : std::as_const(paths))
            ids.append(sqlite(u"SELECT id FROM tracks WHERE path = '%1'"_qs.arg(path)).toLongLong());
        // The environment is built on the model, engine and theme, and the panel on the
        // environment. TearDown takes them apart in the opposite order.
        environment = std::make_unique<BrowseEnvironment>(*model, engine, theme);
        panel = std::make_unique<MetadataReviewFindingDetailPanel>(*environment);
        panel->resize(900, 700);
        panel->show();
    }
    void TearDown() override
    {
        // The panel goes before the environment it was built on, and the environment before the
        // model. The engine and the theme are members and live on until the fixture itself is
        // destroyed.
        panel.reset();
        environment.reset();
        model.reset();
        TemporaryLibraryTest::TearDown();
    }

    QStringList sectionTitles() const
    {
        QStringList titles;
        for (const MetadataReviewDetailSection* section : panel->sections())
            titles.append(section->title());
        return titles;
    }
    // A caption that was not built and one with no text both give an empty string, so an isEmpty
    // check accepts either.
    QString captionText(const QString& name) const
    {
        const auto* caption = panel->page()->findChild<QLabel*>(name);
        return caption ? caption->text() : QString();
    }
    // Searches the current page on each call and gives null for a button the page does not have.
    // Look a button up again after a change that rebuilds the page, since an earlier pointer may
    // be dead. There must be a page: with no finding set, page() is null.
    QPushButton* button(const QString& name) const { return panel->page()->findChild<QPushButton*>(name); }
    // Affects all thirteen tracks whatever the number of patches, and patches the first ones in
    // order. At most thirteen patches are possible, since each takes its track from ids. The
    // caller picks the id because it is part of what decides whether the panel reads the tracks
    // again.
    MetadataFinding whitespaceFinding(const QString& id, int patches) const
    {
        MetadataFinding finding;
        finding.id = id;
        finding.kind = MetadataFindingKind::trimmableWhitespace;
        finding.summary = u"Trim titles"_qs;
        finding.albumArtist = u"Band"_qs;
        finding.albumTitle = u"Blue"_qs;
        finding.isAutoFixable = true;
        finding.autoFixRisk = MetadataAutoFixRisk::low;
        finding.affectedTrackIds = ids;
        for (int i = 0; i < patches; ++i)
            finding.suggestedPatches.append(titlePatch(ids[i], u"Trimmed %1"_qs.arg(i)));
        return finding;
    }

    QTemporaryDir media;
    std::unique_ptr<LibraryModel> model;
    OfflineOutput output;
    // Members are built in the order they are declared, so the output has to stand before the
    // engine and the scheme before the theme.
    PlaybackEngine engine{output, Scheduler::main()};
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    std::unique_ptr<BrowseEnvironment> environment;
    std::unique_ptr<MetadataReviewFindingDetailPanel> panel;
    // Parallel lists: the path and the track id at one index belong to the same file.
    QStringList paths;
    QList<qint64> ids;
};

TEST_F(MetadataReviewFindingDetailPanelTest, SuggestedChangesCapTwelveCardsAndReadTheTracksOncePerFinding)
{
    // The lengths go straight into the database before the first finding is set, because the panel
    // reads the tracks once per finding and would not see a later change.
    sqlite(u"UPDATE tracks SET duration_seconds = 245.4 WHERE id = %1; UPDATE tracks SET duration_seconds = 3725 WHERE id = %2; "
           "UPDATE tracks SET duration_seconds = 0 WHERE id = %3"_qs.arg(ids[0]).arg(ids[1]).arg(ids[2]));
    MetadataFinding thirteen = whitespaceFinding(u"trimmableWhitespace|title|a"_qs, 13);
    thirteen.suggestedPatches[0].patch.artist = u"   "_qs;     // a blank value shows as the dash
    thirteen.suggestedPatches.append(MetadataPatchItem{ids[3], {}, {}}); // materially empty: no card, not counted
    panel->setFinding(thirteen);
    EXPECT_EQ(sectionTitles(), (QStringList{u"Suggested changes"_qs, u"Apply"_qs}));
    // The finding carries fourteen patches. The empty one is left out, which leaves thirteen for
    // the caption and the hero, and the cap cuts the cards to twelve.
    ASSERT_EQ(panel->previewCards().size(), 12);
    EXPECT_EQ(captionText(u"metadataReviewSuggestedCaption"_qs), u"Showing 12 of 13 suggested patches."_qs);
    EXPECT_EQ(panel->page()->findChild<QLabel*>(u"metadataReviewHeroTrackCountText"_qs)->text(), u"13 tracks"_qs);
    EXPECT_EQ(panel->page()->findChild<QLabel*>(u"metadataReviewHeroPatchCountText"_qs)->text(), u"13 patches"_qs);
    // The property names where the cover comes from, here the track of the first patch.
    EXPECT_EQ(panel->page()->findChild<QWidget*>(u"metadataReviewHeroArtwork"_qs)->property("artworkSource").toString(),
              u"track:%1"_qs.arg(ids[0]));
    EXPECT_NE(panel->page()->findChild<QWidget*>(u"metadataReviewStatusBadge"_qs), nullptr) << "auto-fixable";
    // Building the hero and twelve cards took one read for the whole finding, not one per card.
    EXPECT_EQ(panel->trackLoadCount(), 1);

    // Dark: the badges take the dark theme's wash and the dark verdict green; the page follows
    // once the windows hold the new palette (a turn of the loop).
    scheme.set(ColorScheme::Dark);
    ASSERT_TRUE(waitFor([&] { return panel->widget()->palette().color(QPalette::Window) == theme.tokens().background; }));
    // Looked up only after the wait, because the scheme switch rebuilds the page and would leave
    // earlier badge pointers dangling.
    const auto* kind = panel->page()->findChild<MetadataReviewKindBadge*>();
    const auto* risk = panel->page()->findChild<MetadataReviewRiskBadge*>();
    EXPECT_EQ(kind->text(), u"Whitespace cleanup"_qs);
    EXPECT_EQ(kind->fillColor(), theme.tokens().accentSelectionBackground);
    EXPECT_EQ(kind->textColor(), theme.tokens().foreground);
    EXPECT_EQ(risk->text(), u"Low"_qs);
    EXPECT_EQ(risk->textColor(), MetadataReviewVerdictColor::green(ColorScheme::Dark));
    // The fill is the text's own verdict colour at 14 percent, so both must change with the
    // scheme.
    EXPECT_EQ(risk->fillColor(), withOpacity(MetadataReviewVerdictColor::green(ColorScheme::Dark), 0.14));
    EXPECT_EQ(panel->widget()->palette().color(QPalette::Window), theme.tokens().background);
    scheme.set(ColorScheme::Light);
    ASSERT_TRUE(waitFor([&] { return panel->widget()->palette().color(QPalette::Window) == theme.tokens().background; }));
    ASSERT_EQ(panel->previewCards().size(), 12) << "the page is rebuilt whole";

    // The cards in the finding's order, with the stored lengths.
    const QList<MetadataReviewPatchPreviewCard*> cards = panel->previewCards();
    // 245.4 seconds are 4 minutes and 5 seconds with the fraction gone. 3725 seconds are 62
    // minutes and 5 seconds, as minutes do not roll over into hours. A stored length of 0 counts
    // as unknown.
    const auto duration = [&](int i) { return cards[i]->findChild<QLabel*>(u"metadataReviewCardDuration"_qs)->text(); };
    EXPECT_EQ(duration(0), u"4:05"_qs);
    EXPECT_EQ(duration(1), u"62:05"_qs);
    EXPECT_EQ(duration(2), u"--:--"_qs);
    const QList<MetadataReviewFacetChangeRow*> rows = cards[0]->rows();
    // The patch sets artist and title, and the artist brings its "Artists" row along, which makes
    // three. The title is therefore at index 2.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->titleText(), u"Artist"_qs);
    EXPECT_EQ(rows[0]->shownBefore(), u"Band"_qs);
    EXPECT_EQ(rows[0]->shownAfter(), u"\u2014"_qs);
    EXPECT_TRUE(rows[0]->beforeLabel()->strikeThrough().has_value());
    EXPECT_EQ(rows[2]->titleText(), u"Title"_qs);
    EXPECT_EQ(rows[2]->shownBefore(), u"Song 0"_qs);
    EXPECT_EQ(rows[2]->shownAfter(), u"Trimmed 0"_qs);

    // A patch setting the value already stored shows it once, not struck.
    MetadataFinding same = thirteen;
    // Track 4 is already among the affected tracks, so the fingerprint does not change although
    // the patches do.
    same.suggestedPatches = {titlePatch(ids[4], u"Song 4"_qs)};
    panel->setFinding(same);
    ASSERT_EQ(panel->previewCards().size(), 1);
    // The value before is absent here, not empty: an empty one would be shown as the dash.
    EXPECT_FALSE(panel->previewCards()[0]->rows()[0]->shownBefore().has_value());
    EXPECT_EQ(panel->previewCards()[0]->rows()[0]->shownAfter(), u"Song 4"_qs);
    EXPECT_EQ(panel->trackLoadCount(), 1) << "the same id and the same ids: no second read";

    // Exactly twelve: twelve cards and no caption; another id reads again.
    panel->setFinding(whitespaceFinding(u"trimmableWhitespace|title|b"_qs, 12));
    // Twelve is still within the cap, so nothing is cut and the caption has nothing to say.
    EXPECT_EQ(panel->previewCards().size(), 12);
    EXPECT_TRUE(captionText(u"metadataReviewSuggestedCaption"_qs).isEmpty());
    EXPECT_EQ(panel->trackLoadCount(), 2);

    // A patched track deleted from the library: no card, still counted.
    MetadataFinding gone = whitespaceFinding(u"trimmableWhitespace|title|c"_qs, 2);
    // No track in the library has this id, so the read finds nothing for it. The hero counts the
    // patches of the finding, while the cards need a stored track to compare with, hence two
    // patches and one card.
    gone.suggestedPatches[0].trackId = 987654;
    panel->setFinding(gone);
    EXPECT_EQ(panel->previewCards().size(), 1);
    EXPECT_EQ(panel->page()->findChild<QLabel*>(u"metadataReviewHeroPatchCountText"_qs)->text(), u"2 patches"_qs);
    EXPECT_EQ(panel->page()->findChild<QWidget*>(u"metadataReviewHeroArtwork"_qs)->property("artworkSource").toString(),
              u"track:%1"_qs.arg(ids[0])) << "the first patch's track is gone: the first affected track heads the page";
}

TEST_F(MetadataReviewFindingDetailPanelTest, ComparedTracksCapAtTwentyFourAndTheFullReport)
{
    MetadataFinding duplicate;
    duplicate.id = u"duplicateTrackCandidate|song"_qs;
    duplicate.kind = MetadataFindingKind::duplicateTrackCandidate;
    duplicate.detail = u"Same title and length.\nPaths differ."_qs;
    // Thirteen tracks fill 25 places by starting over: indices 0 to 12, then 0 to 11. The strip
    // shows the repeated ids as cards of their own, so the cap counts entries and not distinct
    // tracks.
    for (int i = 0; i < 25; ++i)
        duplicate.affectedTrackIds.append(ids[i % 13]);
    panel->setFinding(duplicate);
    EXPECT_EQ(sectionTitles(), (QStringList{u"Compared tracks"_qs, u"Apply"_qs})) << "no explanation beside the comparison";
    EXPECT_EQ(panel->duplicateStrip()->cards().size(), 24);
    // isVisibleTo asks whether the strip would show if the panel did, so the answer does not hang
    // on the state of the panel's window.
    EXPECT_TRUE(panel->duplicateStrip()->isVisibleTo(panel.get()));
    EXPECT_EQ(captionText(u"metadataReviewComparedCaption"_qs), u"Showing 24 of 25 tracks."_qs);
    EXPECT_EQ(captionText(u"metadataReviewManualReviewNote"_qs), u"This finding needs manual review or has no automatic patch."_qs);
    // Without a patch the button stays on the page, disabled, next to the note that says why.
    EXPECT_FALSE(button(u"metadataReviewApplyToLibrary"_qs)->isEnabled());

    // The same label is checked before and after the click, so the toggle has to show it in place
    // rather than rebuild the page.
    auto* report = panel->page()->findChild<QLabel*>(u"metadataReviewFullReportText"_qs);
    EXPECT_FALSE(report->isVisibleTo(panel.get())) << "collapsed at first";
    QTest::mouseClick(panel->page()->findChild<QToolButton*>(u"metadataReviewFullReportToggle"_qs), Qt::LeftButton);
    EXPECT_TRUE(report->isVisibleTo(panel.get()));
    EXPECT_EQ(report->text(), duplicate.detail);

    // Leaves 24 entries, exactly the cap, so the caption must go. The patch added next brings its
    // own section after the comparison.
    duplicate.affectedTrackIds.removeLast();
    duplicate.suggestedPatches = {titlePatch(ids[0], u"Song"_qs)};
    panel->setFinding(duplicate);
    EXPECT_TRUE(captionText(u"metadataReviewComparedCaption"_qs).isEmpty());
    EXPECT_EQ(sectionTitles(), (QStringList{u"Compared tracks"_qs, u"Suggested changes"_qs, u"Apply"_qs}));

    // Another kind hides the strip again.
    MetadataFinding other;
    other.id = u"missingYearOnTracks|x"_qs;
    other.kind = MetadataFindingKind::missingYearOnTracks;
    panel->setFinding(other);
    EXPECT_FALSE(panel->duplicateStrip()->isVisibleTo(panel.get()));
}

TEST_F(MetadataReviewFindingDetailPanelTest, ExplanationArtworkRetryAndHeroFallbacks)
{
    MetadataFinding artwork;
    artwork.id = u"missingAlbumArtwork|band|blue"_qs;
    artwork.kind = MetadataFindingKind::missingAlbumArtwork;
    artwork.albumArtist = u"Band"_qs;
    artwork.albumTitle = u"Blue"_qs;
    artwork.detail = u"No cover was found.\r\n\r\n   \n  Try the retry below.  "_qs;
    panel->setFinding(artwork);
    EXPECT_EQ(sectionTitles(), (QStringList{u"What we found"_qs, u"Artwork"_qs, u"Apply"_qs}));
    QStringList lines;
    // The detail has four lines, two of them blank. The blank ones get no label and the others are
    // trimmed.
    for (const QLabel* line : panel->page()->findChildren<QLabel*>(u"metadataReviewExplanationLine"_qs))
        lines.append(line->text());
    EXPECT_EQ(lines, (QStringList{u"No cover was found."_qs, u"Try the retry below."_qs}));
    EXPECT_EQ(panel->page()->findChild<QWidget*>(u"metadataReviewHeroArtwork"_qs)->property("artworkSource").toString(),
              u"album:"_qs + ArtworkKey::storageKey(u"Band", u"Blue")) << "no ids: the album's own cover";
    EXPECT_EQ(panel->trackLoadCount(), 0) << "nothing to read";

    // A cover put beside the files after indexing: the retry finds it, then rescans where the user
    // sees it; every button waits for the scan.
    const QString albumKey = ArtworkKey::storageKey(u"Band", u"Blue");
    // Shows that no cover is cached yet, so the one found after the click must come from the
    // retry.
    ASSERT_FALSE(model->artworkCache()->cachedImageData(albumKey).has_value());
    QImage cover(64, 64, QImage::Format_RGB32);
    cover.fill(Qt::darkCyan);
    ASSERT_TRUE(cover.save(QFileInfo(paths[0]).dir().filePath(u"cover.jpg"_qs), "JPG"));
    // Taken before the click, as the check below needs the revision to have risen because of it.
    const qint64 revision = model->indexing.artworkRevision();
    QPushButton* retry = button(u"metadataReviewRetryArtwork"_qs);
    bool sawScanning = false;
    // The signal catches a scan that starts and ends between two polls of the wait. Qt runs slots
    // in the order they were connected, so the ones connected before this have already run when
    // the buttons are checked.
    QObject::connect(model.get(), &LibraryModel::metadataScanningChanged, panel.get(), [&] {
        if (model->metadataScanning()) {
            sawScanning = true;
            EXPECT_FALSE(button(u"metadataReviewRetryArtwork"_qs)->isEnabled());
            EXPECT_FALSE(button(u"metadataReviewApplyToLibrary"_qs)->isEnabled());
        }
    });
    QTest::mouseClick(retry, Qt::LeftButton);
    // Waiting for the flag to be off would succeed at once, before the scan starts. The wait
    // therefore also needs a scan to have been seen.
    ASSERT_TRUE(waitFor([&] { return sawScanning && !model->metadataScanning(); }));
    EXPECT_GT(model->indexing.artworkRevision(), revision);
    EXPECT_TRUE(model->artworkCache()->cachedImageData(albumKey).has_value());
    // The finding names no tracks, yet the scan covers all thirteen in the library.
    EXPECT_EQ(model->metadataLastUserAnalyzeTrackCount(), 13);
    EXPECT_TRUE(button(u"metadataReviewRetryArtwork"_qs)->isEnabled());

    // The cover is looked up by artist and title, so without the title there is nothing to retry:
    // the artwork section goes, the hero falls back to the placeholder and its album line is not
    // built.
    artwork.albumTitle.reset();
    artwork.detail.clear();
    panel->setFinding(artwork);
    EXPECT_EQ(sectionTitles(), (QStringList{u"What we found"_qs, u"Apply"_qs})) << "no album title: no retry; an empty card stays";
    EXPECT_EQ(panel->page()->findChild<QWidget*>(u"metadataReviewHeroArtwork"_qs)->property("artworkSource").toString(),
              u"placeholder"_qs);
    EXPECT_EQ(panel->page()->findChild<QWidget*>(u"metadataReviewHeroAlbum"_qs), nullptr);
}

// A title of one artist in two releases: the retry of a finding on one release's tracks warms that
// release's cover (the page may warm the other's on its own).
TEST_F(MetadataReviewFindingDetailPanelTest, ArtworkRetryWarmsTheReleaseOfTheFindingsTracks)
{
    // Tracks 7 to 12, six in all, become the 2004 release. The first seven keep the release they
    // were indexed with.
    QStringList later;
    for (int i = 7; i < ids.size(); ++i)
        later.append(QString::number(ids[i]));
    // Written straight to the database after indexing, so one folder, and later one cover file,
    // serves both releases.
    sqlite(u"UPDATE tracks SET browse_album_release = '2004' WHERE id IN (%1)"_qs.arg(later.join(u',')));
    QImage cover(64, 64, QImage::Format_RGB32);
    cover.fill(Qt::darkRed);
    ASSERT_TRUE(cover.save(QFileInfo(paths[0]).dir().filePath(u"cover.jpg"_qs), "JPG"));
    MetadataFinding artwork;
    artwork.id = u"missingAlbumArtwork|band|blue"_qs;
    artwork.kind = MetadataFindingKind::missingAlbumArtwork;
    artwork.albumArtist = u"Band"_qs;
    artwork.albumTitle = u"Blue"_qs;
    // The same six tracks as in the update above. Artist and title fit both releases, so these ids
    // are all that tells which one is meant.
    artwork.affectedTrackIds = ids.mid(7);
    panel->setFinding(artwork);
    bool sawScanning = false;
    // Latches to true and stays there, so a scan already over when the wait polls still counts.
    QObject::connect(model.get(), &LibraryModel::metadataScanningChanged, panel.get(), [&] { sawScanning |= model->metadataScanning(); });
    QTest::mouseClick(button(u"metadataReviewRetryArtwork"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sawScanning && !model->metadataScanning(); }));
    // The key carries the release as its third part. A cover stored under artist and title alone
    // would not be found here.
    EXPECT_TRUE(model->artworkCache()->cachedImageData(ArtworkKey::storageKey(u"Band", u"Blue", u"2004")).has_value());
}

TEST_F(MetadataReviewFindingDetailPanelTest, ApplyButtonsFollowTheFindingTheSettingAndTheScan)
{
    MetadataFinding finding = whitespaceFinding(u"trimmableWhitespace|title|apply"_qs, 1);
    // Narrowed from thirteen tracks to the patched one, so that both hero counts can be checked in
    // the singular.
    finding.affectedTrackIds = {ids[0]};
    panel->setFinding(finding);
    EXPECT_EQ(panel->banner()->kind(), MetadataPatchActionBanner::Kind::none);
    // While the setting is off the button is missing altogether. The scan and a finding that
    // cannot be fixed automatically only disable it.
    EXPECT_EQ(button(u"metadataReviewApplyToLibraryAndFiles"_qs), nullptr) << "file writes not allowed";
    EXPECT_EQ(button(u"metadataReviewKeepSpelling"_qs), nullptr);
    EXPECT_TRUE(captionText(u"metadataReviewManualReviewNote"_qs).isEmpty());
    EXPECT_EQ(panel->page()->findChild<QLabel*>(u"metadataReviewHeroTrackCountText"_qs)->text(), u"1 track"_qs);
    EXPECT_EQ(panel->page()->findChild<QLabel*>(u"metadataReviewHeroPatchCountText"_qs)->text(), u"1 patch"_qs);
    panel->setAllowFileWrite(true);
    ASSERT_NE(button(u"metadataReviewApplyToLibraryAndFiles"_qs), nullptr);

    // The flag is set by hand with no scan behind it, which lets both sides of the gate be checked
    // without waiting.
    model->setMetadataScanning(true);
    EXPECT_FALSE(button(u"metadataReviewApplyToLibrary"_qs)->isEnabled());
    EXPECT_FALSE(button(u"metadataReviewApplyToLibraryAndFiles"_qs)->isEnabled());
    model->setMetadataScanning(false);
    // A click on a disabled button does nothing, and the wait below would then only run out, so
    // the test stops here instead.
    ASSERT_TRUE(button(u"metadataReviewApplyToLibrary"_qs)->isEnabled());

    QTest::mouseClick(button(u"metadataReviewApplyToLibrary"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        // The audit source is a fixed prefix followed by the finding's id. One patched track gives
        // one row.
        return sqlite(u"SELECT COUNT(*) FROM metadata_patch_audit WHERE source = 'metadata_review_finding|trimmableWhitespace|title|apply'"_qs)
               == u"1"_qs;
    }));
    EXPECT_EQ(sqlite(u"SELECT title FROM tracks WHERE id = %1"_qs.arg(ids[0])), u"Trimmed 0"_qs);
    // The outcome heads the page.
    ASSERT_TRUE(waitFor([&] { return panel->banner()->kind() == MetadataPatchActionBanner::Kind::status; }));
    EXPECT_EQ(panel->banner()->messageLabel()->text(), u"Updated 1 track in your library index. File tags were not changed."_qs);
    EXPECT_TRUE(panel->banner()->isVisibleTo(panel.get()));

    // Not auto-fixable: the apply buttons stay off and the page says why.
    finding.id = u"trimmableWhitespace|title|manual"_qs;
    // The patch is still there and file writes are still allowed, so the flag alone must turn both
    // buttons off.
    finding.isAutoFixable = false;
    panel->setFinding(finding);
    EXPECT_FALSE(button(u"metadataReviewApplyToLibrary"_qs)->isEnabled());
    EXPECT_FALSE(button(u"metadataReviewApplyToLibraryAndFiles"_qs)->isEnabled());
    EXPECT_FALSE(captionText(u"metadataReviewManualReviewNote"_qs).isEmpty());
    EXPECT_EQ(panel->page()->findChild<QWidget*>(u"metadataReviewStatusBadge"_qs), nullptr);
    // Comes last because the button and caption helpers go through the page, which is null from
    // here on.
    panel->setFinding(std::nullopt);
    EXPECT_EQ(panel->page(), nullptr);
}

TEST_F(MetadataReviewFindingDetailPanelTest, KeepMySpellingStoresTheGenreAndReloadsTheGenreList)
{
    MetadataFinding alias;
    alias.id = u"genreVocabularyAliasSuggestion|hiphop"_qs;
    alias.kind = MetadataFindingKind::genreVocabularyAliasSuggestion;
    // Both tracks still hold "HIP HOP" as indexed, while the patch proposes "Hip-Hop". Keeping the
    // spelling must choose the stored value and not the proposed one.
    alias.affectedTrackIds = {ids[5], ids[6]};
    MetadataPatchItem item;
    item.trackId = ids[5];
    item.patch.genre = u"Hip-Hop"_qs;
    alias.suggestedPatches = {item};
    // Reads the model's genres again on each call, so the lists before and after the click can be
    // compared.
    const auto genreNames = [&] {
        QStringList names;
        for (const BrowseTagSummary& tag : model->genres())
            names.append(tag.name);
        return names;
    };
    // Two spellings of one family in the library; the user keeps the one of the alias finding's track.
    sqlite(u"UPDATE tracks SET genre = 'Hip-Hop' WHERE id IN (%1, %2, %3)"_qs.arg(ids[0]).arg(ids[1]).arg(ids[2]));
    // The update went past the model, so its genre list has to be reloaded before the new spelling
    // can appear.
    model->reloadBrowseMetadata(false);
    const QStringList before = genreNames();
    ASSERT_TRUE(before.contains(u"Hip-Hop"_qs)) << before.join(u", ").toStdString();
    panel->setFinding(alias);
    // This pointer is used again after the scan flag has gone on and off, so the gate must switch
    // the button itself and not replace the page.
    QPushButton* keep = button(u"metadataReviewKeepSpelling"_qs);
    ASSERT_NE(keep, nullptr);
    model->setMetadataScanning(true);
    EXPECT_FALSE(keep->isEnabled());
    model->setMetadataScanning(false);
    QTest::mouseClick(keep, Qt::LeftButton);
    // Loaded afresh from the settings, which shows the choice was stored there. The key is the
    // family's folded form, shared by both spellings.
    EXPECT_EQ(PreferredGenreStore::load(settings).preferredLabel(u"hiphop"_qs), u"HIP HOP"_qs);
    EXPECT_EQ(genreNames().filter(u"hip"_qs, Qt::CaseInsensitive), QStringList{u"HIP HOP"_qs}) << "one tile, in the kept spelling";
    // The three tracks stored as "Hip-Hop" and the ten stored as "HIP HOP" come together under the
    // kept label, with no change to the tracks themselves.
    EXPECT_EQ(model->repository()->tracksForGenre(u"HIP HOP"_qs).size(), 13) << "the tile holds both spellings' tracks";
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM metadata_patch_audit"_qs), u"0"_qs) << "no patch is applied";
    EXPECT_FALSE(model->metadataScanning());
}

} // namespace
