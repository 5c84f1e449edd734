// The "Fix metadata" window's main column on a real model and library: the default folder scope,
// the scope count and its generations, the Analyze gate and what Analyze copies into the model, the
// lookup source cards and their estimates, the rules as stored, the embedded-tags sample read
// from a real file, and the scan summaries with their patch-field boxes.
#include "KavroApp/MetadataTools/MetadataFixCards.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorState.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorWindow.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorView.h"
#include "KavroApp/MetadataTools/MetadataFixScanSummaries.h"
#include "KavroApp/MetadataTools/MetadataScanProgressChrome.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/ElidedLineChecks.h"
#include "KavroApp/MetadataFixTestSupport.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Metadata/MetadataFixPatchFacetFilter.h"
#include "LibraryCore/MusicBrainz/MusicBrainzFixRules.h"
#include "LibraryCore/MusicBrainz/MusicBrainzScanPhase.h"
#include "LibraryCore/MusicBrainz/MusicBrainzScanProgress.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Playback/AudioFixtures.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>

using namespace kavro;

namespace {


void click(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

class MetadataFixNavigatorTest : public test::MetadataFixLibraryTest {
protected:
    void TearDown() override
    {
        // Closed, the held look-ups fail at once and the run ends.
        qDeleteAll(held);
        held.clear();
        silent.close();
        view.reset();
        state.reset();
        MetadataFixLibraryTest::TearDown();
    }
    void openLibrary()
    {
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
    }
    void show()
    {
        state = std::make_unique<MetadataFixNavigatorState>(*model, settings, false);
        view = std::make_unique<MetadataFixNavigatorView>(*state, theme);
        view->resize(1000, 900);
        view->show();
        state->applyDefaultScope();
        state->refreshScopedTrackCount();
    }
    QString addFolder(const QString& name, int tracks)
    {
        QDir(media.path()).mkpath(name);
        const QString folder = QDir(media.path()).filePath(name);
        QList<test::AudioFileSpec> files;
        for (int i = 1; i <= tracks; ++i)
            files.append({u"%1.mp3"_qs.arg(i), u"sine=frequency=440:duration=0.3"_qs,
                          {u"-metadata"_qs, u"title=Song %1"_qs.arg(i), u"-metadata"_qs, u"artist=Band"_qs,
                           u"-metadata"_qs, u"album=%1"_qs.arg(name), u"-metadata"_qs, u"track=%1"_qs.arg(i)}});
        indexFolder(folder, files);
        return folder;
    }
    qint64 folderId(const QString& path) const
    {
        for (const LibraryFolderRoot& folder : model->libraryFolders()) {
            if (folder.pathPrefix.startsWith(path))
                return folder.id;
        }
        return -1;
    }
    bool countIs(qint64 count) { return test::spinUntil([&] { return state->scopedTrackCount() == count; }); }
    // A window short enough to scroll, at its foot with Analyze in view, and MusicBrainz look-ups
    // that are never answered: a pressed Analyze runs until the test ends.
    void analyzeAtTheFoot(int& foot)
    {
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
        QObject::connect(&silent, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = silent.nextPendingConnection())
                held.append(socket);
        });
        settings.setBool(MusicBrainzPreferences::lookupEnabledKey, true);
        settings.setString(MusicBrainzPreferences::serviceBaseURLKey, u"http://127.0.0.1:%1"_qs.arg(silent.serverPort()));
        openLibrary();
        addFolder(u"First"_qs, 3);
        show();
        ThemeApplication::follow(view.get(), theme); // the fonts and palette of the app's windows
        view->resize(1000, 420);
        ASSERT_TRUE(test::spinUntil([&] { return view->analyzeButton()->isEnabled(); }));
        settleEvents();
        view->ensureWidgetVisible(view->analyzeButton(), 0, 0);
        QCoreApplication::processEvents();
        foot = view->verticalScrollBar()->value();
        ASSERT_GT(foot, 0) << "the window is short enough to scroll";
        ASSERT_TRUE(inView(view->analyzeButton()));
    }
    bool inView(QWidget* widget) const
    {
        const QRect shown(widget->mapTo(view->viewport(), QPoint(0, 0)), widget->size());
        return widget->isVisible() && view->viewport()->rect().contains(shown);
    }
    // Every event queued now and the layouts they ask for, with the turns they take.
    static void settleEvents()
    {
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<MetadataFixNavigatorState> state;
    std::unique_ptr<MetadataFixNavigatorView> view;
    QTcpServer silent;
    QList<QTcpSocket*> held;
};

TEST_F(MetadataFixNavigatorTest, WithoutAnOpenLibraryAnalyzeAndTheSampleAreDisabledWithTheReason)
{
    show();
    EXPECT_EQ(state->scopedTrackCount(), std::nullopt);
    EXPECT_FALSE(view->analyzeButton()->isEnabled());
    // No folder at all: the column shows only its empty state; the scope below keeps its state.
    EXPECT_TRUE(view->noFoldersPlaceholder()->isVisible());
    EXPECT_FALSE(view->scopeSection()->isVisible());
    EXPECT_FALSE(view->analyzeReasonLabel()->isHidden());
    EXPECT_EQ(view->analyzeReasonLabel()->text(), u"Library is not ready yet."_qs);
    EXPECT_EQ(view->analyzeButton()->toolTip(), u"Library is not ready yet."_qs);
    EXPECT_FALSE(view->loadSampleButton()->isEnabled());
    EXPECT_FALSE(view->selectAllButton()->isEnabled());
    EXPECT_FALSE(view->scopeCountLabel()->isVisible());
    // No count: neither card estimates, the MusicBrainz card keeps its footnote.
    EXPECT_FALSE(view->localCard()->estimate());
    EXPECT_FALSE(view->musicBrainzCard()->estimate());
    EXPECT_EQ(view->musicBrainzCard()->footnote(), u"Policy floor \u00B7 \u22651.1s between requests"_qs);
    EXPECT_EQ(view->localCard()->height(), view->musicBrainzCard()->height());
}

// From the keyboard: the page opens on its first control, never on itself (an unnamed scroll area),
// and every stop Tab gives is named.
TEST_F(MetadataFixNavigatorTest, TheFocusOpensOnANamedControlAndNeverStandsOnThePage)
{
    openLibrary();
    addFolder(u"First"_qs, 2);
    show();
    ASSERT_TRUE(test::spinUntil([&] { return view->analyzeButton()->isEnabled(); }));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    for (int i = 0; i < 30; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "after " << i << " Tabs";
        EXPECT_NE(focus, view.get()) << "after " << i << " Tabs";
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name).trimmed().isEmpty())
            << focus->metaObject()->className() << " " << focus->objectName().toStdString();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
}

TEST_F(MetadataFixNavigatorTest, ScopeDefaultsCountsGateAnalyzeAndCopiesTheScopeIntoTheModel)
{
    openLibrary();
    const QString first = addFolder(u"First"_qs, 2);
    const QString second = addFolder(u"Second"_qs, 1);
    const qint64 firstId = folderId(first);
    const qint64 secondId = folderId(second);
    ASSERT_GE(firstId, 0);
    ASSERT_GE(secondId, 0);
    model->setLibraryFolderVisible(secondId, false);
    ASSERT_TRUE(test::spinUntil([&] {
        for (const LibraryFolderRoot& folder : model->libraryFolders())
            if (folder.id == secondId)
                return !folder.isVisible;
        return false;
    }));

    // The library's own folder (empty) is there too.
    QSet<qint64> all;
    for (const LibraryFolderRoot& folder : model->libraryFolders())
        all.insert(folder.id);
    show();
    // The hidden folder stays out of the default scope.
    EXPECT_EQ(state->selectedFolderIds(), all - QSet<qint64>{secondId});
    ASSERT_TRUE(countIs(2));
    EXPECT_EQ(view->scopeCountLabel()->text(), u"2 tracks"_qs);
    EXPECT_EQ(view->selectAllButton()->text(), u"Select all"_qs);
    EXPECT_TRUE(view->analyzeButton()->isEnabled());
    EXPECT_FALSE(view->analyzeReasonLabel()->isVisible());
    EXPECT_EQ(view->analyzeButton()->toolTip(), u"Infer from folder names, filenames, and tags on the files in the selected folders."_qs);
    EXPECT_FALSE(view->largeScopeWarning()->isVisible());
    EXPECT_EQ(view->localCard()->estimate(), u"Under 2 seconds"_qs);
    EXPECT_EQ(view->localCard()->timingStatus(), MetadataFixAnalyzeTimingStatus::short_);
    EXPECT_EQ(view->localCard()->estimateAccessibilityLabel(), u"Short wait, Under 2 seconds"_qs);
    // Read after the card's own sentence, with one full stop between them.
    for (QWidget* card : {static_cast<QWidget*>(view->localCard()), static_cast<QWidget*>(view->musicBrainzCard())}) {
        const QString description = QAccessible::queryAccessibleInterface(card)->text(QAccessible::Description);
        EXPECT_FALSE(description.contains(u".."_qs)) << qPrintable(description);
        EXPECT_TRUE(description.contains(u". "_qs)) << qPrintable(description);
    }
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(view->localCard())->text(QAccessible::Description).endsWith(u". Short wait, Under 2 seconds"_qs));
    // One source of two: radio buttons, the chosen one checked.
    for (MetadataFixLookupSourceCard* card : {view->localCard(), view->musicBrainzCard()}) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(card);
        EXPECT_EQ(reader->role(), QAccessible::RadioButton);
        EXPECT_EQ(reader->state().checked, card->isSelected());
    }
    EXPECT_NE(view->localCard()->isSelected(), view->musicBrainzCard()->isSelected());
    EXPECT_TRUE(view->musicBrainzCard()->estimate()->startsWith(u"Up to about "_qs));

    // Ticking the hidden folder; only the newest count lands.
    click(view->folderToggle(secondId));
    EXPECT_EQ(state->selectedFolderIds(), all);
    ASSERT_TRUE(countIs(3));
    EXPECT_EQ(view->selectAllButton()->text(), u"Deselect all"_qs);
    EXPECT_EQ(view->selectAllButton()->toolTip(), u"Clear every folder checkbox."_qs);
    click(view->selectAllButton());
    EXPECT_TRUE(state->selectedFolderIds().isEmpty());
    EXPECT_EQ(view->analyzeReasonLabel()->text(), u"Select at least one folder, or enable Include unassigned."_qs);
    EXPECT_FALSE(view->analyzeButton()->isEnabled());
    // No track of this library is unassigned.
    EXPECT_FALSE(view->includeUnassignedToggle()->isEnabled());
    click(view->selectAllButton());
    EXPECT_EQ(state->selectedFolderIds(), all);
    ASSERT_TRUE(countIs(3));
    // Showing the window again keeps a non-empty selection.
    click(view->folderToggle(firstId));
    state->applyDefaultScope();
    EXPECT_EQ(state->selectedFolderIds(), all - QSet<qint64>{firstId});
    ASSERT_TRUE(countIs(1));
    EXPECT_EQ(view->scopeCountLabel()->text(), u"1 tracks"_qs);

    // Every family on: Analyze lets every kind run and never scans the whole index.
    click(view->analyzeButton());
    EXPECT_FALSE(model->metadataAuditScopeFullIndex());
    EXPECT_EQ(model->metadataAuditFolderIds(), all - QSet<qint64>{firstId});
    EXPECT_FALSE(model->metadataAuditIncludeOrphans());
    EXPECT_EQ(model->metadataAuditEnabledKinds(), std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return !model->metadataScanning(); }));
    EXPECT_TRUE(view->analyzeButton()->isEnabled());

    // A family switched off is stored at once and leaves its kinds out of the next Analyze.
    click(view->suggestionRuleToggle(MetadataFixSuggestionRule::genreVocabulary));
    EXPECT_EQ(settings.stringListValue(u"metadataFixDisabledSuggestionRules"_qs), QStringList{u"genreVocabulary"_qs});
    click(view->analyzeButton());
    ASSERT_TRUE(model->metadataAuditEnabledKinds());
    EXPECT_FALSE(model->metadataAuditEnabledKinds()->contains(MetadataFindingKind::genreVocabularyAliasSuggestion));
    EXPECT_EQ(model->metadataAuditEnabledKinds()->size(), allMetadataFindingKinds().size() - 1);
    // While the scan runs Analyze is busy, the scope stays editable.
    if (model->metadataScanning()) {
        EXPECT_FALSE(view->analyzeButton()->isEnabled());
        EXPECT_TRUE(view->folderToggle(firstId)->isEnabled());
    }
    ASSERT_TRUE(test::spinUntil([&] { return !model->metadataScanning(); }));
    model->setMetadataSequentialSuggestedFixRunning(true);
    EXPECT_FALSE(view->analyzeButton()->isEnabled());
    EXPECT_FALSE(view->loadSampleButton()->isEnabled());
    model->setMetadataSequentialSuggestedFixRunning(false);
    EXPECT_TRUE(view->analyzeButton()->isEnabled());
}

TEST_F(MetadataFixNavigatorTest, LookupCardsAndRulesAreStoredAtOnceAndRestoreDefaultsComparesByValue)
{
    openLibrary();
    addFolder(u"Only"_qs, 1);
    show();
    ASSERT_TRUE(countIs(1));
    EXPECT_FALSE(view->restoreDefaultsButton()->isEnabled());
    EXPECT_FALSE(view->musicBrainzRulesBlock()->isVisible());
    EXPECT_TRUE(view->localCard()->isSelected());

    click(view->musicBrainzCard());
    EXPECT_EQ(settings.boolValue(u"servicesMusicBrainzLookupEnabled"_qs), true);
    EXPECT_TRUE(view->musicBrainzCard()->isSelected());
    EXPECT_FALSE(view->localCard()->isSelected());
    EXPECT_TRUE(view->musicBrainzRulesBlock()->isVisible());
    EXPECT_EQ(view->musicBrainzCard()->estimate(), u"Up to about 2 seconds"_qs);
    EXPECT_TRUE(view->analyzeButton()->toolTip().startsWith(u"Infer from folder layout and tags on the files, then ask MusicBrainz"_qs));
    // Clicking the selected card changes nothing.
    click(view->musicBrainzCard());
    EXPECT_EQ(settings.boolValue(u"servicesMusicBrainzLookupEnabled"_qs), true);

    const auto storedCap = [&] {
        return QJsonDocument::fromJson(settings.bytesValue(u"musicBrainzFixRules.v1"_qs).value_or(QByteArray()))
            .object()
            .value(u"lookupCap"_qs)
            .toInt();
    };
    QSpinBox* cap = view->lookupCapStepper();
    EXPECT_EQ(cap->text(), u"Lookup cap \u00B7 500 tracks"_qs);
    cap->stepUp();
    EXPECT_EQ(storedCap(), 600);
    EXPECT_TRUE(view->restoreDefaultsButton()->isEnabled());
    cap->stepDown();
    EXPECT_EQ(storedCap(), 500);
    EXPECT_FALSE(view->restoreDefaultsButton()->isEnabled());
    cap->setValue(5000);
    cap->stepUp();
    EXPECT_EQ(storedCap(), 5000);
    cap->setValue(100);
    cap->stepDown();
    EXPECT_EQ(storedCap(), 100);

    click(view->musicBrainzRuleToggle(u"correctArtist"_qs));
    EXPECT_TRUE(MusicBrainzFixRulesStore::load(settings).correctArtist);
    click(view->suggestionRuleToggle(MetadataFixSuggestionRule::compilationAlbum));
    // Lookups off: the block goes, Restore defaults still counts the MusicBrainz rules.
    click(view->localCard());
    EXPECT_FALSE(view->musicBrainzRulesBlock()->isVisible());
    click(view->suggestionRuleToggle(MetadataFixSuggestionRule::compilationAlbum));
    EXPECT_TRUE(view->restoreDefaultsButton()->isEnabled());
    click(view->restoreDefaultsButton());
    EXPECT_EQ(MusicBrainzFixRulesStore::load(settings), MusicBrainzFixRules::defaults());
    EXPECT_EQ(settings.stringListValue(u"metadataFixDisabledSuggestionRules"_qs), QStringList{});
    EXPECT_FALSE(view->restoreDefaultsButton()->isEnabled());
    EXPECT_FALSE(view->musicBrainzRuleToggle(u"correctArtist"_qs)->isChecked());
    EXPECT_EQ(settings.boolValue(u"servicesMusicBrainzLookupEnabled"_qs), false);

    // A window made later reads the same rules.
    click(view->suggestionRuleToggle(MetadataFixSuggestionRule::variousArtistsPath));
    MetadataFixNavigatorState later(*model, settings, false);
    EXPECT_EQ(later.disabledSuggestionRules(), (QSet<MetadataFixSuggestionRule>{MetadataFixSuggestionRule::variousArtistsPath}));
}

TEST_F(MetadataFixNavigatorTest, EmbeddedSampleReadsTheFirstFileAndFiltersByIdentifierValueAndKeys)
{
    openLibrary();
    addFolder(u"Sample"_qs, 2);
    show();
    ASSERT_TRUE(countIs(2));
    EXPECT_FALSE(view->loadSampleButton()->isVisible());
    click(view->embeddedTagsDisclosure());
    EXPECT_TRUE(state->embeddedTagsExpanded());
    ASSERT_TRUE(view->loadSampleButton()->isVisible());
    click(view->loadSampleButton());
    ASSERT_TRUE(test::spinUntil([&] { return !state->isCapturingEmbedded() && state->embeddedCaptureResult(); }));
    EXPECT_TRUE(view->loadSampleButton()->isEnabled());
    EXPECT_EQ(state->embeddedCaptureResult()->first.title, u"Song 1"_qs);
    const qsizetype items = state->embeddedCaptureResult()->second.items.size();
    ASSERT_GE(items, 3);
    EXPECT_EQ(view->sampleCountLabel()->text(), u"%1 items captured"_qs.arg(items));
    EXPECT_EQ(view->shownSampleIdentifiers().size(), items);

    struct Case {
        QString filter;
        std::function<bool(const QStringList&)> expect;
    };
    const Case cases[] = {
        {u"   "_qs, [&](const QStringList& shown) { return shown.size() == items; }},
        {u"ID3/TIT2"_qs, [](const QStringList& shown) { return shown == QStringList{u"id3/TIT2"_qs}; }},
        {u"song 1"_qs, [](const QStringList& shown) { return shown.contains(u"id3/TIT2"_qs); }},
        {u"zzz-nothing"_qs, [](const QStringList& shown) { return shown.isEmpty(); }},
    };
    for (const Case& c : cases) {
        view->sampleFilter()->setText(c.filter);
        EXPECT_TRUE(c.expect(view->shownSampleIdentifiers())) << c.filter.toStdString() << " -> "
                                                              << view->shownSampleIdentifiers().join(u',').toStdString();
        // The count is the payload's, whatever the filter hides.
        EXPECT_EQ(view->sampleCountLabel()->text(), u"%1 items captured"_qs.arg(items));
    }

    // An empty scope answers nothing: the old sample goes and the message says why.
    state->setSelectedFolderIds({});
    state->loadEmbeddedTagsSample();
    ASSERT_TRUE(test::spinUntil([&] { return !state->isCapturingEmbedded(); }));
    EXPECT_FALSE(state->embeddedCaptureResult());
    EXPECT_EQ(view->sampleErrorLabel()->text(), u"No tracks match the folder scope."_qs);
    EXPECT_TRUE(view->sampleErrorLabel()->isVisible());
}

// After MusicBrainz stopped the lookups as unreachable the note says so, not that a capped batch
// left tracks, until an Analyze looks up again.
TEST_F(MetadataFixNavigatorTest, AnUnreachableMusicBrainzKeepsItsSentenceOverTheCappedBatchNote)
{
    openLibrary();
    addFolder(u"First"_qs, 1);
    show();
    model->setMetadataMusicBrainzRemainingEligible(19);
    ASSERT_TRUE(test::spinUntil([&] { return view->cappedBatchNote()->isVisible(); }));
    EXPECT_TRUE(view->cappedBatchNote()->text().startsWith(u"MusicBrainz looked up a capped batch. 19 eligible"_qs));
    model->setMetadataMusicBrainzFailedLookups(19);
    EXPECT_TRUE(view->cappedBatchNote()->text().startsWith(u"MusicBrainz could not look up 19 track(s)"_qs)) << "the cap kept none out";
    model->setMetadataMusicBrainzPaused(true);
    EXPECT_EQ(view->cappedBatchNote()->text(), MusicBrainzScanPhase::pauseText());
    EXPECT_TRUE(view->cappedBatchNote()->isVisible());
    model->setMetadataMusicBrainzRemainingEligible(0);
    EXPECT_TRUE(view->cappedBatchNote()->isVisible()) << "paused with nothing counted still says why";
}

TEST(MetadataFixSectionHeader, CountInBracketsOnlyWhenGiven)
{
    std::unique_ptr<QWidget> withCount(metadataFixSectionHeader(u"Suggested fixes"_qs, 0));
    std::unique_ptr<QWidget> without(metadataFixSectionHeader(u"Rules"_qs, std::nullopt));
    EXPECT_EQ(withCount->findChild<QLabel*>(u"sectionCount"_qs)->text(), u"(0)"_qs);
    EXPECT_EQ(without->findChild<QLabel*>(u"sectionCount"_qs), nullptr);
    EXPECT_EQ(without->findChild<QLabel*>(u"sectionTitle"_qs)->text(), u"Rules"_qs);
}

TEST(MetadataFixNavigatorFilter, NeedleTrimmedAndLowercasedNumbersAndDatesNotSearched)
{
    EmbeddedTagItem title{0, u"id3/TIT2"_qs, u"id3"_qs, u"title"_qs, u"Hello"_qs, std::nullopt, std::nullopt, std::nullopt};
    EmbeddedTagItem anonymous{1, std::nullopt, u"itsk"_qs, std::nullopt, u"Bonus"_qs, std::nullopt, std::nullopt, std::nullopt};
    EmbeddedTagItem number{2, u"id3/TBPM"_qs, u"id3"_qs, std::nullopt, std::nullopt, 120.0, std::nullopt, u"binary 4 bytes"_qs};
    const QList<EmbeddedTagItem> items{title, anonymous, number};
    const auto ids = [&](const QString& search) {
        QList<qint64> out;
        for (const EmbeddedTagItem& item : MetadataFixNavigatorState::filteredEmbeddedTagItems(items, search))
            out.append(item.index);
        return out;
    };
    EXPECT_EQ(ids(u"  "_qs), (QList<qint64>{0, 1, 2}));
    EXPECT_EQ(ids(u" HELLO\n"_qs), (QList<qint64>{0}));
    EXPECT_EQ(ids(u"bonus"_qs), (QList<qint64>{1}));
    EXPECT_EQ(ids(u"ITSK"_qs), (QList<qint64>{1}));
    EXPECT_EQ(ids(u"120"_qs), (QList<qint64>{}));
    EXPECT_EQ(ids(u"binary"_qs), (QList<qint64>{}));
    EXPECT_EQ(ids(u"id3"_qs), (QList<qint64>{0, 2}));
}

TEST(MetadataFixIssueKindLabels, EveryKindHasItsOwnLabelAndTheRowsSortByLabel)
{
    const QList<std::pair<MetadataFindingKind, QString>> labels{
        {MetadataFindingKind::missingTrackNumberInAlbum, u"Missing track numbers"_qs},
        {MetadataFindingKind::discNumberEmbeddedIndexConflict, u"Disc # vs embedded tags"_qs},
        {MetadataFindingKind::artistAlbumTrackTitleStemSuggestion, u"Artist\u2013album\u2013track title stem"_qs},
        {MetadataFindingKind::artistTitleStemSuggestion, u"Artist\u2013title stem"_qs},
        {MetadataFindingKind::titleFeaturedPerformerArtistsSuggestion, u"Featured artist in artists[]"_qs},
        {MetadataFindingKind::uiAggregatedTrackRepair, u"Aggregated track repair"_qs},
    };
    for (const auto& [kind, label] : labels)
        EXPECT_EQ(issueKindLabel(kind), label);
    QSet<QString> folded;
    for (MetadataFindingKind kind : allMetadataFindingKinds()) {
        EXPECT_FALSE(issueKindLabel(kind).isEmpty()) << toText(kind).toStdString();
        folded.insert(issueKindLabel(kind).toCaseFolded());
    }
    EXPECT_EQ(folded.size(), 42) << "labels differ even with case ignored, so the order is total";

    using K = MetadataFindingKind;
    using Row = MetadataFixScanSummaries::KindRow;
    const auto finding = [](K kind) { return MetadataFinding{u"f"_qs, kind}; };
    // Ordered by label, never by count; "&" sorts before " vs" and both before the en dash.
    EXPECT_EQ(MetadataFixScanSummaries::kindRows({finding(K::missingYearOnTracks), finding(K::missingGenreOnTracks),
                                                  finding(K::missingYearOnTracks), finding(K::artistTitleStemSuggestion),
                                                  finding(K::canonicalPrimaryArtistVersusArtists),
                                                  finding(K::artistAmpersandCollaborationStemSuggestion)}),
              (QList<Row>{{K::artistAmpersandCollaborationStemSuggestion, 1}, {K::canonicalPrimaryArtistVersusArtists, 1},
                          {K::artistTitleStemSuggestion, 1}, {K::missingGenreOnTracks, 1}, {K::missingYearOnTracks, 2}}));
    EXPECT_TRUE(MetadataFixScanSummaries::kindRows({}).isEmpty());
}

TEST_F(MetadataFixNavigatorTest, ScanSummariesCountKindsAndTheirBoxesSwitchFieldsOffForEveryLaterApply)
{
    openLibrary();
    addFolder(u"Record"_qs, 1);
    // Switched off before this scan: a field it does not touch and a string from older data.
    LibraryMetadataPreferences::saveDisabledRepairFacetKeys(settings, {u"composer"_qs, u"legacyThing"_qs});
    show();
    MetadataFixScanSummaries* summaries = view->scanSummaries();
    const auto patched = [](MetadataFindingKind kind, qint64 trackId, auto set) {
        MetadataFinding finding{u"f%1"_qs.arg(trackId), kind};
        MetadataPatchItem item{trackId, {}, std::nullopt};
        set(item.patch);
        finding.suggestedPatches.append(item);
        return finding;
    };
    model->setMetadataFindings({patched(MetadataFindingKind::missingYearOnTracks, 1, [](TrackMetadataPatch& p) { p.year = 1999; }),
                                patched(MetadataFindingKind::missingYearOnTracks, 2, [](TrackMetadataPatch& p) { p.year = 2001; }),
                                patched(MetadataFindingKind::missingTrackNumberInAlbum, 2, [](TrackMetadataPatch& p) { p.trackNumber = 3; })});
    ASSERT_TRUE(test::spinUntil([&] { return summaries->isVisible(); }));
    EXPECT_EQ(summaries->shownKindRows(), (QList<MetadataFixScanSummaries::KindRow>{{MetadataFindingKind::missingTrackNumberInAlbum, 1},
                                                                                     {MetadataFindingKind::missingYearOnTracks, 2}}));
    EXPECT_EQ(summaries->issuesDisclosure()->accessibleName(), u"Issues detected: 3"_qs);
    EXPECT_FALSE(summaries->issuesContent()->isVisible()) << "the issues start folded, the fields open";
    click(summaries->issuesDisclosure());
    EXPECT_EQ(summaries->issuesContent()->findChildren<QWidget*>(u"issueKindRow"_qs).size(), 2);
    EXPECT_EQ(summaries->patchFieldsDisclosure()->accessibleName(), u"Patch fields to allow fixing: 2"_qs);
    EXPECT_EQ(summaries->scanFacetKeys().size(), 2);
    QCheckBox* number = summaries->facetBox(u"track"_qs);
    ASSERT_TRUE(number && number->isVisible());
    EXPECT_EQ(number->text(), u"#"_qs);
    EXPECT_EQ(summaries->facetBox(u"year"_qs)->text(), u"Year"_qs);
    EXPECT_FALSE(summaries->noPatchFieldsLabel()->isVisible());

    const auto stored = [&] { return settings.stringListValue(LibraryMetadataPreferences::disabledRepairFacetKeysKey).value_or(QStringList()); };
    click(number);
    EXPECT_FALSE(number->isChecked());
    EXPECT_EQ(stored(), (QStringList{u"composer"_qs, u"legacyThing"_qs, u"track"_qs}));
    EXPECT_TRUE(state->disabledRepairFacetKeys().contains(u"track"_qs));
    click(number);
    EXPECT_EQ(stored(), (QStringList{u"composer"_qs, u"legacyThing"_qs}));

    // Disallow all touches only this scan's fields; Allow all frees every field there is.
    click(summaries->disallowAllButton());
    EXPECT_EQ(stored(), (QStringList{u"composer"_qs, u"legacyThing"_qs, u"track"_qs, u"year"_qs}));
    EXPECT_FALSE(summaries->facetBox(u"year"_qs)->isChecked());
    click(summaries->allowAllButton());
    EXPECT_EQ(stored(), QStringList{u"legacyThing"_qs});
    EXPECT_TRUE(number->isChecked() && summaries->facetBox(u"year"_qs)->isChecked());
    // A change made elsewhere shows in the boxes.
    state->setDisabledRepairFacetKeys({u"year"_qs});
    EXPECT_FALSE(summaries->facetBox(u"year"_qs)->isChecked());

    // Findings that suggest no patch: no fields, no buttons.
    model->setMetadataFindings({MetadataFinding{u"d"_qs, MetadataFindingKind::duplicateTrackCandidate}});
    EXPECT_EQ(summaries->patchFieldsDisclosure()->accessibleName(), u"Patch fields to allow fixing: 0"_qs);
    EXPECT_TRUE(summaries->noPatchFieldsLabel()->isVisible());
    EXPECT_FALSE(summaries->allowAllButton()->isVisible());
    EXPECT_FALSE(summaries->disallowAllButton()->isVisible());
}

// A folder's name and the path under it are cut (at the end, in the middle) to the row's width, and
// whole when it has room: a long name never widens the column past the window.
TEST_F(MetadataFixNavigatorTest, AFoldersNameAndPathAreCutToTheWidthOfItsRowAndWholeWhenTheyFit)
{
    openLibrary();
    const QString folder = addFolder(u"The Very Long Named Orchestra And Choir Of The Northern Provinces Featuring Many Soloists, "
                                            u"The Complete Studio Recordings In Their Running Order"_qs, 1);
    show();
    ElidedLine* name = nullptr;
    ElidedLine* path = nullptr;
    for (ElidedLine* line : view->findChildren<ElidedLine*>()) {
        if (line->fullText().startsWith(folder))
            path = line;
        else if (folder.endsWith(line->fullText()))
            name = line;
    }
    ASSERT_NE(name, nullptr);
    ASSERT_NE(path, nullptr);
    struct Case {
        int width;
        bool cut;
    };
    for (const Case c : {Case{700, true}, Case{1280, false}}) {
        SCOPED_TRACE(c.width);
        view->resize(c.width, 900);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        test::expectShownWithin(*name, *view->viewport(), c.cut);
        test::expectShownWithin(*path, *view->viewport(), c.cut);
    }
    // At the last, wide width the short ones beside it ("Kavro Library") are whole too.
    for (ElidedLine* line : view->findChildren<ElidedLine*>())
        EXPECT_EQ(line->text(), line->fullText());
}

} // namespace

// Analyze pressed with the page scrolled to its foot: the page stays where it was, and the Analyze
// button and the progress under it (the MusicBrainz step, its lookups held by a service that never
// answers) are in view for the whole run. Disabled under the pointer, the focused button handed its
// focus on to the first control of the page, and the page scrolled up to it. A report that grows
// the progress after the page scrolled to it shows it again, until the user scrolls.
TEST_F(MetadataFixNavigatorTest, AnalyzeAtThePagesFootKeepsItAndItsProgressInViewAsTheRunGrowsIt)
{
    int foot = 0;
    ASSERT_NO_FATAL_FAILURE(analyzeAtTheFoot(foot));
    // The page never goes up, not even for a moment.
    int lowest = foot;
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view.get(), [&](int value) { lowest = std::min(lowest, value); });
    QTest::mouseClick(view->analyzeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return model->metadataScanning() && model->metadataScanIncludesMusicBrainz()
                                             && model->metadataScanPhase() == MetadataAnalyzeScanPhase::musicBrainz; }, 30000));
    EXPECT_TRUE(test::spinUntil([&] { return inView(view->analyzeButton()) && inView(view->scanningBlock()); }, 5000));

    // A report after that scroll grows the block past the window's foot (on a busy machine the run's
    // reports come late): it is shown again. Made here once the run's own report of the held
    // look-ups is in, as the run's last until they answer.
    ASSERT_TRUE(test::spinUntil([&] { return model->metadataScanDetailCaption().startsWith(u"Lookup "_qs); }, 5000))
        << model->metadataScanDetailCaption().toStdString();
    QWidget* block = view->scanningBlock();
    const int room = view->viewport()->height() - block->mapTo(view->viewport(), QPoint(0, 0)).y() - block->height();
    const int line = view->findChild<MetadataScanProgressChrome*>()->captionLabel()->fontMetrics().lineSpacing();
    const auto lines = [](int count) {
        QStringList caption;
        for (int i = 1; i <= count; ++i)
            caption << u"Still waiting for MusicBrainz (%1)"_qs.arg(i);
        return caption.join(u'\n');
    };
    // The held look-ups time out on a slow machine and the run reports again, replacing the caption:
    // the test's caption is put back until the block has grown.
    const auto showCaption = [&](const QString& caption) {
        if (model->metadataScanDetailCaption() != caption)
            model->setMetadataScanDetailCaption(caption);
    };
    const int before = block->height();
    const QString tall = lines(room / line + 3);
    EXPECT_TRUE(test::spinUntil([&] {
        showCaption(tall);
        return block->height() > before + room && inView(view->analyzeButton()) && inView(block);
    }, 5000)) << block->height() << " tall, was " << before << " with " << room << " below it";
    EXPECT_GE(lowest, foot);

    // Once the user scrolls, a growth leaves the page where they put it.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() - 40);
    const int put = view->verticalScrollBar()->value();
    const int grown = block->height();
    const QString taller = lines(room / line + 6);
    ASSERT_TRUE(test::spinUntil([&] {
        showCaption(taller);
        return block->height() > grown;
    }, 5000));
    settleEvents();
    EXPECT_EQ(view->verticalScrollBar()->value(), put);
    EXPECT_TRUE(model->metadataScanning()) << "the lookups were still held";
}

// Analyze pressed from the keys hands them to the run's progress under it while it runs (not to the
// first folder's box at the page's top), and takes them back once the run is over.
TEST_F(MetadataFixNavigatorTest, AnalyzePressedFromTheKeysKeepsThemOnItsProgressThenTakesThemBack)
{
    int foot = 0;
    ASSERT_NO_FATAL_FAILURE(analyzeAtTheFoot(foot));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->analyzeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->analyzeButton(), Qt::Key_Space);
    ASSERT_TRUE(test::spinUntil([&] { return model->metadataScanning() && model->metadataScanPhase() == MetadataAnalyzeScanPhase::musicBrainz; },
                                30000));
    QWidget* bar = view->scanProgress()->bar();
    EXPECT_EQ(QApplication::focusWidget(), bar) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name).isEmpty());
    EXPECT_GE(view->verticalScrollBar()->value(), foot) << "the page went up";

    // The held look-ups fail at once once closed, and the run ends.
    qDeleteAll(held);
    held.clear();
    silent.close();
    ASSERT_TRUE(test::spinUntil([&] { return !model->metadataScanning() && view->analyzeButton()->isEnabled(); }, 30000));
    EXPECT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() == view->analyzeButton(); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
}

// The window opens with the keys on Analyze, in view, each time it shows (they were on "Deselect
// all", where a Return meant for Analyze cleared the folders, and after a run that sat scrolled
// above the window); and Tab walks the page top to bottom once round, though the folders and the
// findings were made after the page (they stood at the end of Tab's order).
TEST_F(MetadataFixNavigatorTest, TheWindowOpensOnAnalyzeAndTabReadsThePageTopToBottom)
{
    openLibrary();
    addFolder(u"First"_qs, 3);
    MetadataFixNavigatorWindow window(*model, settings, theme);
    ThemeApplication::follow(&window, theme);
    window.resize(1000, 520);
    MetadataFixNavigatorView* page = window.view();
    QPushButton* analyze = page->analyzeButton();
    const auto opens = [&](const char* when) {
        SCOPED_TRACE(when);
        window.show();
        // The offscreen platform may tell the activation of a window shown again late.
        ASSERT_TRUE(test::spinUntil([&] {
            window.activateWindow();
            return window.isActiveWindow() && QApplication::focusWidget() && analyze->isEnabled();
        }, 3000)) << window.isActiveWindow() << " " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none")
                  << " " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << analyze->isEnabled()
                  << (QApplication::activeModalWidget() ? "modal" : "");
        settleEvents();
        EXPECT_EQ(QApplication::focusWidget(), analyze)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        const QRect shown(analyze->mapTo(page->viewport(), QPoint(0, 0)), analyze->size());
        EXPECT_TRUE(page->viewport()->rect().contains(shown)) << "Analyze at " << shown.y();
    };
    ASSERT_NO_FATAL_FAILURE(opens("first"));
    QTest::keyClick(analyze, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !model->metadataScanning() && !model->metadataFindings().isEmpty(); }, 30000));
    // A folder added while open is listed again; the page is left at its foot.
    const qsizetype folders = model->libraryFolders().size();
    addFolder(u"Second"_qs, 2);
    ASSERT_TRUE(test::spinUntil([&] { return model->libraryFolders().size() == folders + 1 && analyze->isEnabled(); }));
    settleEvents();
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    // Closed over the main window, which then has the keys (the offscreen platform activates no
    // window shown again once none was left).
    QWidget behind;
    behind.show();
    behind.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&behind));
    window.hide();
    ASSERT_NO_FATAL_FAILURE(opens("again after a run"));

    // Once round from the page's first stop: each stop stands below or beside the one before, and
    // the one wrap is back to the first.
    QWidget* first = page->selectAllButton();
    first->setFocus(Qt::TabFocusReason);
    QStringList order;
    int wraps = 0;
    QPoint last(-1, -1);
    for (int i = 0; i < 200; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && page->widget()->isAncestorOf(focus));
        const QPoint at = focus->mapTo(page->widget(), QPoint(0, focus->height() / 2));
        order.append(u"%1 %2@%3"_qs.arg(QString::fromLatin1(focus->metaObject()->className()),
                                         QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name))
                         .arg(at.y()));
        if (at.y() < last.y() - 12) // above the last stop's row
            ++wraps;
        last = at;
        QTest::keyClick(focus, Qt::Key_Tab);
        if (QApplication::focusWidget() == first)
            break;
    }
    EXPECT_EQ(QApplication::focusWidget(), first) << "Tab never came round";
    EXPECT_EQ(wraps, 0) << qPrintable(order.join(u" → "_qs));
    EXPECT_TRUE(std::any_of(order.begin(), order.end(), [](const QString& s) { return s.contains(u"Second"); }))
        << "the added folder's box was never reached: " << qPrintable(order.join(u" → "_qs));
    window.hide();
}

// The second Analyze, pressed with the first run's findings listed under it and the page at its
// foot: the page does not jump to the folder list (the first run handed the focus on to a control
// of its findings, which the second hides), and Analyze and the MusicBrainz step stay in view for
// the whole lookup, as on the first press.
TEST_F(MetadataFixNavigatorTest, ASecondAnalyzeKeepsItAndItsProgressInView)
{
    int foot = 0;
    ASSERT_NO_FATAL_FAILURE(analyzeAtTheFoot(foot));
    // The first run without look-ups, to its end: findings (no genre on any track) fill the page.
    settings.setBool(MusicBrainzPreferences::lookupEnabledKey, false);
    QTest::mouseClick(view->analyzeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !model->metadataScanning() && !model->metadataFindings().isEmpty(); }, 30000));
    settleEvents();
    view->ensureWidgetVisible(view->analyzeButton(), 0, 0);
    settleEvents();
    ASSERT_TRUE(inView(view->analyzeButton()));
    const int first = view->verticalScrollBar()->value();
    ASSERT_GT(first, 0);

    settings.setBool(MusicBrainzPreferences::lookupEnabledKey, true);
    int lowest = first;
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view.get(), [&](int value) { lowest = std::min(lowest, value); });
    QTest::mouseClick(view->analyzeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return model->metadataScanning() && model->metadataScanPhase() == MetadataAnalyzeScanPhase::musicBrainz; },
                                30000));
    EXPECT_TRUE(test::spinUntil([&] { return inView(view->analyzeButton()) && inView(view->scanningBlock()); }, 5000))
        << "scrolled to " << view->verticalScrollBar()->value();
    settleEvents();
    EXPECT_TRUE(inView(view->analyzeButton()) && inView(view->scanningBlock()));
    EXPECT_GT(lowest, 0) << "the page jumped to its top";
    EXPECT_TRUE(model->metadataScanning()) << "the lookups were still held";
}

// Only the run's reports move the page to the progress it follows: a relayout of the page's own
// (a colour-scheme switch, a narrower window) leaves it where it is.
TEST_F(MetadataFixNavigatorTest, ASchemeSwitchOrAResizeWhileTheProgressIsFollowedLeavesThePageWhereItIs)
{
    int foot = 0;
    ASSERT_NO_FATAL_FAILURE(analyzeAtTheFoot(foot));
    QTest::mouseClick(view->analyzeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return model->metadataScanning() && model->metadataScanPhase() == MetadataAnalyzeScanPhase::musicBrainz
                                             && inView(view->scanningBlock()); }, 30000));
    settleEvents();
    QScrollBar* bar = view->verticalScrollBar();
    const int shown = bar->value();

    scheme.set(ColorScheme::Dark);
    settleEvents();
    EXPECT_EQ(bar->value(), shown) << "switched to dark";
    scheme.set(ColorScheme::Light);
    settleEvents();
    EXPECT_EQ(bar->value(), shown) << "switched back to light";

    // Narrower, the texts above wrap and the page grows: the page stays where it was.
    view->resize(520, view->height());
    settleEvents();
    EXPECT_GT(bar->maximum(), shown);
    EXPECT_EQ(bar->value(), shown) << "made narrower";
    EXPECT_TRUE(model->metadataScanning()) << "the lookups were still held";
}
