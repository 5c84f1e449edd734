// The duplicate finding's strip over a real library: the first 24 ids in the finding's order, a
// deleted track left out, reloads only for another finding, and what each card says.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/MetadataTools/MetadataReviewFindingDetailViews.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/AudioFixtures.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>

using namespace kavro;

namespace {

// Generates short tone files in a temporary folder, has a real LibraryModel index them, and gives
// their track ids to the strip inside a MetadataFinding. The model must be bootstrapped before
// index(), and index() must have returned before a test looks ids up by path, since those ids go
// into the finding. Results are read from the strip's cards through child widgets found by object
// name. The strip and what it refers to are locals of the test body, so they are gone before
// TearDown drops the model.
class DuplicateComparisonStripTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
        model = std::make_unique<LibraryModel>(Scheduler::main());
        model->bootstrapCore();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a model
        // that is not ready. TearDown still runs.
        ASSERT_TRUE(model->isLibraryCoreReady());
    }
    void TearDown() override
    {
        // Dropped before the base class tears down, so no model is alive while that happens.
        model.reset();
        TemporaryLibraryTest::TearDown();
    }
    void index(const QString& folder)
    {
        bool added = false;
        model->addLibraryFolder(folder, [&] { added = true; });
        // The callback alone is not enough: indexing and artwork warming must both be idle too, so
        // that the rows are there and no background work runs on into the checks.
        ASSERT_TRUE(waitFor([&] { return added && !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); }));
    }
    // The strip shown over the model, with the theme its environment follows.
    struct Shown {
        explicit Shown(LibraryModel& model, SettingsStore& settings)
            : engine(output, Scheduler::main()), theme(settings, scheme), environment(model, engine, theme), strip(environment)
        {
            // Sized and shown here so that the cards are laid out and their labels have real
            // heights to measure.
            strip.resize(900, 400);
            strip.show();
        }
        // The declaration order matters: members are built from the top down and each takes
        // references to earlier ones, engine to output, environment to engine and theme, strip to
        // environment. Destruction runs in reverse, so the strip goes first.
        OfflineOutput output;
        PlaybackEngine engine;
        FixedColorSchemeSource scheme;
        ThemeController theme;
        BrowseEnvironment environment;
        DuplicateComparisonStrip strip;
    };

    QTemporaryDir media;
    std::unique_ptr<LibraryModel> model;
};

TEST(DuplicateComparisonStripIds, CapAndFingerprint)
{
    QList<qint64> ids;
    for (qint64 i = 1; i <= 25; ++i)
        ids.append(i);
    // Twenty-five ids lose one, while exactly 24 come back unchanged, order included.
    EXPECT_EQ(DuplicateComparisonStrip::cappedIds(ids).size(), 24);
    EXPECT_EQ(DuplicateComparisonStrip::cappedIds(ids.first(24)), ids.first(24));
    MetadataFinding finding;
    finding.id = u"dup|a|b"_qs;
    finding.affectedTrackIds = {3, 1, 2};
    // The ids are joined in the finding's own order, not sorted, so {3, 1, 2} and {1, 2, 3} give
    // different fingerprints. With no ids the last bar stays.
    EXPECT_EQ(DuplicateComparisonStrip::loadFingerprint(finding), u"dup|a|b|3,1,2"_qs);
    finding.affectedTrackIds = {};
    EXPECT_EQ(DuplicateComparisonStrip::loadFingerprint(finding), u"dup|a|b|"_qs);
}

// A card's path takes at most three lines and all of the room they need: a long one keeps its start
// and file name around a "…", a short one shows whole.
TEST_F(DuplicateComparisonStripTest, ACardsPathAndTitleFitTheirLinesWithAnEllipsisWhenLong)
{
    const QString deep = u"Very Long Folder Name For The Harbour Avenues/01 The Lanterns - Harbour Avenues (Deluxe Remaster)/CD 1"_qs;
    const QString folder = QDir(media.path()).filePath(u"Dup"_qs);
    // Three nested folders, made before the second tone file is written into the innermost one.
    QDir().mkpath(QDir(folder).filePath(deep));
    const QString longTitle = u"Song For The Long Drive Home Through The Northern Provinces In The Rain Last Summer With The Windows Down"_qs;
    const auto tone = [](const QString& name, const QString& title) {
        return test::AudioFileSpec{name, u"sine=frequency=440:duration=1.2"_qs,
                                   {u"-metadata"_qs, u"title="_qs + title, u"-metadata"_qs, u"album=Blue"_qs}};
    };
    const QStringList paths = test::makeAudioFiles(
        QDir(folder), {tone(u"a.mp3"_qs, u"Song"_qs), tone(deep + u"/01 Track 1 of Harbour Avenues.flac"_qs, longTitle)});
    index(folder);
    // Matches the exact path string that makeAudioFiles returned.
    const auto id = [&](const QString& path) { return sqlite(u"SELECT id FROM tracks WHERE path = '%1'"_qs.arg(path)).toLongLong(); };

    Shown view(*model, settings);
    MetadataFinding finding;
    finding.id = u"duplicateTrackCandidate|song"_qs;
    finding.kind = MetadataFindingKind::duplicateTrackCandidate;
    finding.affectedTrackIds = {id(paths[0]), id(paths[1])};
    view.strip.setFinding(finding);
    ASSERT_TRUE(waitFor([&] { return view.strip.cards().size() == 2; }));
    // Lets pending layout events run, so the heights below are the settled ones.
    QCoreApplication::processEvents();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        auto* label = view.strip.cards()[i]->findChild<QLabel*>(u"duplicateCardPath"_qs);
        ASSERT_NE(label, nullptr);
        // heightForWidth gives the height the wrapped text needs at the label's present width; a
        // lower label would cut off its last line.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the path is cut at its box";
        // With a 16 px font, three lines take 48 px against a bound of 64, which leaves room for
        // margins.
        EXPECT_LE(label->height(), label->fontMetrics().height() * 4) << "more than three lines";
        // Zero-width spaces in the label's text are invisible to the user, so they are taken out
        // before comparing with the real path.
        const QString shown = label->text().remove(u'\u200b');
        if (i == 0) {
            EXPECT_EQ(shown, paths[0]);
        } else {
            EXPECT_TRUE(shown.contains(u'\u2026')) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(u"Avenues.flac"_qs)) << shown.toStdString();
            EXPECT_TRUE(shown.startsWith(paths[1].left(8))) << shown.toStdString();
        }
        // The title shows two lines at most, the last ending in "…" when it needs more.
        auto* title = view.strip.cards()[i]->findChild<QLabel*>(u"duplicateCardTitle"_qs);
        ASSERT_NE(title, nullptr);
        EXPECT_GE(title->height(), title->heightForWidth(title->width())) << "the title is cut at its box";
        // Index 0 is the title "Song", which must stay whole; index 1 is the long title, which
        // must be cut.
        EXPECT_EQ(title->text().endsWith(u'\u2026'), i == 1) << title->text().toStdString();
    }
}

TEST_F(DuplicateComparisonStripTest, CardsFollowTheFindingsOrderAndLeaveOutWhatIsGone)
{
    const QString folder = QDir(media.path()).filePath(u"Dup"_qs);
    QDir().mkpath(folder);
    const auto tone = [](const QString& name, const QString& title, const QString& artist) {
        return test::AudioFileSpec{name, u"sine=frequency=440:duration=1.2"_qs,
                                   {u"-metadata"_qs, u"title="_qs + title, u"-metadata"_qs, u"artist="_qs + artist,
                                    u"-metadata"_qs, u"album=Blue"_qs}};
    };
    const QStringList paths = test::makeAudioFiles(QDir(folder), {tone(u"a.mp3"_qs, u"Song"_qs, u"Band"_qs),
                                                                  tone(u"b.mp3"_qs, u"Song"_qs, u""_qs),
                                                                  tone(u"c.mp3"_qs, u"Song (copy)"_qs, u"Band"_qs)});
    index(folder);
    const auto id = [&](const QString& path) { return sqlite(u"SELECT id FROM tracks WHERE path = '%1'"_qs.arg(path)).toLongLong(); };
    const qint64 a = id(paths[0]), b = id(paths[1]), c = id(paths[2]);

    Shown view(*model, settings);
    DuplicateComparisonStrip& strip = view.strip;

    MetadataFinding finding;
    finding.id = u"duplicateTrackCandidate|song"_qs;
    finding.kind = MetadataFindingKind::duplicateTrackCandidate;
    // Neither path order nor its reverse, with an id that has no track in second place, so sorting
    // or leaving a gap would both show.
    finding.affectedTrackIds = {c, 999999, a, b};
    strip.setFinding(finding);
    QList<qint64> shown;
    // Read without a wait: the strip must have filled its cards by the time setFinding returns.
    for (const DuplicateTrackComparisonCard* card : strip.cards())
        shown.append(card->track().id);
    EXPECT_EQ(shown, (QList<qint64>{c, a, b})) << "the deleted id has no card; the order is the finding's";

    // The third card is b.mp3, the file written with an empty artist tag.
    const DuplicateTrackComparisonCard* card = strip.cards()[2];
    EXPECT_EQ(card->width(), 272);
    EXPECT_EQ(card->findChild<QLabel*>(u"duplicateCardArtistAlbum"_qs)->text(), u"Unknown Artist \u00b7 Blue"_qs);
    // An empty artist stays empty here, so "Unknown Artist" on the card above is not put in by
    // this function.
    EXPECT_EQ(DuplicateTrackComparisonCard::artistAndAlbum(Track{}), u" \u00b7 "_qs) << "empty names keep the separator";
    EXPECT_EQ(card->findChild<QLabel*>(u"duplicateCardDuration"_qs)->text(), u"0:01"_qs);
    EXPECT_EQ(card->findChild<QLabel*>(u"duplicateCardPath"_qs)->text().remove(u'\u200b'), paths[1]);

    // Twenty-five ids (repeats count): only the first 24 are read.
    MetadataFinding many = finding;
    many.id = u"duplicateTrackAcrossLibrary|song"_qs;
    many.affectedTrackIds.clear();
    // Even steps add b and odd ones a, 13 and 12 in all; the cap drops the last b. Merging repeats
    // would leave two cards, not 24.
    for (int i = 0; i < 25; ++i)
        many.affectedTrackIds.append(i % 2 ? a : b);
    strip.setFinding(many);
    ASSERT_TRUE(waitFor([&] { return strip.cards().size() == 24; }));
    EXPECT_EQ(strip.resolved().size(), 24);

    // The same finding again is no new load: the cards stay the same widgets.
    const DuplicateTrackComparisonCard* first = strip.cards().first();
    strip.setFinding(many);
    // Compares addresses only: a reload would have put new widgets in place of the old ones.
    EXPECT_EQ(strip.cards().first(), first);

    // A file deleted on disk: showing it says so rather than doing nothing.
    strip.setFinding(finding);
    // Removed after the cards are made and without indexing again, so the card for a.mp3, second
    // in the finding's order, is still there to click.
    QFile::remove(paths[0]);
    DuplicateTrackComparisonCard* gone = strip.cards()[1];
    QTest::mouseClick(gone->findChild<QPushButton*>(u"duplicateCardReveal"_qs), Qt::LeftButton);
    auto* failure = gone->findChild<QLabel*>(u"duplicateCardRevealFailure"_qs);
    // Asks whether the label is shown relative to its card, whatever the state of the windows
    // above it.
    EXPECT_TRUE(failure->isVisibleTo(gone));
    EXPECT_EQ(failure->text(), u"This file is no longer there."_qs);

    // No ids, or no library: an empty strip.
    MetadataFinding none;
    none.id = u"duplicateTrackCandidate|none"_qs;
    strip.setFinding(none);
    EXPECT_TRUE(waitFor([&] { return strip.cards().isEmpty(); }));
}

// The cards take their inks when made: a scheme switch under an open strip makes them again in the
// new scheme's ink, as the running app applies it to the application.
TEST_F(DuplicateComparisonStripTest, ASchemeSwitchRedrawsTheCardsInTheNewInk)
{
    const QString folder = QDir(media.path()).filePath(u"Dup"_qs);
    QDir().mkpath(folder);
    const QStringList paths = test::makeAudioFiles(
        QDir(folder), {{u"a.mp3"_qs, u"sine=frequency=440:duration=1.2"_qs, {u"-metadata"_qs, u"title=Song"_qs}},
                       {u"b.mp3"_qs, u"sine=frequency=440:duration=1.2"_qs, {u"-metadata"_qs, u"title=Song"_qs}}});
    index(folder);

    // The palette and font belong to the whole process and applying the theme may change them, so
    // they are kept here and put back at the end for later tests.
    const QPalette appPalette = QApplication::palette();
    const QFont appFont = QApplication::font();
    OfflineOutput output;
    PlaybackEngine engine{output, Scheduler::main()};
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    // Connected before the environment and strip exist. Qt calls slots in connection order, so the
    // application's palette is already new when any later listener to this signal runs.
    QObject::connect(&theme, &ThemeController::tokensChanged, &theme,
                     [&] { ThemeApplication::applyToApplication(theme.tokens(), theme.colorScheme()); });
    // The application's palette first, as the running app sets it before any window.
    ThemeApplication::applyToApplication(theme.tokens(), theme.colorScheme());
    BrowseEnvironment environment{*model, engine, theme};
    DuplicateComparisonStrip strip(environment);
    strip.resize(900, 400);
    strip.show();
    MetadataFinding finding;
    finding.id = u"duplicateTrackCandidate|song"_qs;
    finding.kind = MetadataFindingKind::duplicateTrackCandidate;
    for (const QString& path : paths)
        finding.affectedTrackIds.append(sqlite(u"SELECT id FROM tracks WHERE path = '%1'"_qs.arg(path)).toLongLong());
    strip.setFinding(finding);
    ASSERT_EQ(strip.cards().size(), 2);
    // Looks the first card up afresh on each call, because a scheme switch replaces the cards and
    // an old label pointer would not survive it.
    const auto titleInk = [&] {
        const QLabel* title = strip.cards().first()->findChild<QLabel*>(u"duplicateCardTitle"_qs);
        return title ? title->palette().color(QPalette::WindowText) : QColor();
    };
    const QColor light = titleInk();
    EXPECT_EQ(light, QApplication::palette().color(QPalette::WindowText));

    settings.setString(u"appearanceMode"_qs, u"dark"_qs);
    // Read straight after the setting is written, so the change must reach the theme and the
    // application within that call.
    const QColor dark = QApplication::palette().color(QPalette::WindowText);
    // If the two inks were equal, the wait below would pass without any card being made again.
    EXPECT_NE(dark, light);
    // The size check comes first because titleInk takes the first card, which needs a list that is
    // not empty.
    EXPECT_TRUE(waitFor([&] { return strip.cards().size() == 2 && titleInk() == dark; }, 5000)) << titleInk().name().toStdString();

    QApplication::setPalette(appPalette);
    QApplication::setFont(appFont);
}

} // namespace
