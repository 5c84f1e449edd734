// The "Metadata Review" window: its scan progress header (percentages and phase lines), the table
// probe's lines and paths on a small widget tree and when it walks, the ribbon's counts by kind,
// and the window that the model's openMetadataReviewWindowAction opens from the running
// application over a temporary library with planted faults: the scan on open, the list, a
// finding applied from its detail, the quiet rescan that drops it, and the bulk low-risk apply,
// each batch read back with sqlite3.
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroApp/MetadataTools/MetadataReviewFindingDetailPanel.h"
#include "KavroApp/MetadataTools/MetadataReviewFindingsList.h"
#include "KavroApp/MetadataTools/MetadataReviewView.h"
#include "KavroApp/MetadataTools/MetadataScanProgressChrome.h"
#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/MetadataTools/TableHierarchyProbe.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindow.h"
#include "KavroApp/Shell/MainWindowStatePersistence.h"
#include "KavroApp/MetadataTools/MetadataPatchActionBanner.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "tests/KavroApp/PixelReads.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/AudioFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QProcess>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>
#include <tuple>
#include <QTreeView>

using namespace kavro;

namespace {

TEST(MetadataScanProgressChrome, PercentagePhaseLinesAndWarningColours)
{
    const std::pair<double, QString> percentages[] = {
        {0.125, u"13%"_qs}, {1.4, u"100%"_qs}, {-0.2, u"0%"_qs}, {std::nan(""), u"0%"_qs}, {0, u"0%"_qs}, {0.005, u"1%"_qs}};
    MetadataScanProgressChrome chrome(true);
    for (const auto& [progress, text] : percentages) {
        chrome.update(MetadataAnalyzeScanPhase::local, false, progress, u"Checking"_qs, {}, false);
        EXPECT_EQ(chrome.percentLabel()->text(), text) << progress;
    }
    chrome.update(MetadataAnalyzeScanPhase::local, false, 1.4, u"Checking"_qs, {}, false);
    EXPECT_EQ(chrome.bar()->value(), chrome.bar()->maximum());

    struct Case {
        bool includesMusicBrainz;
        MetadataAnalyzeScanPhase phase;
        bool warning;
        QString line;
    };
    const Case cases[] = {
        {false, MetadataAnalyzeScanPhase::musicBrainz, true, u"Local first"_qs},
        {true, MetadataAnalyzeScanPhase::local, true, u"Step 1 of 2 \u00b7 Local first"_qs},
        {true, MetadataAnalyzeScanPhase::musicBrainz, false, u"Step 2 of 2 \u00b7 MusicBrainz"_qs},
        {true, MetadataAnalyzeScanPhase::musicBrainz, true, u"Step 2 of 2 \u00b7 MusicBrainz \u00b7 Connection issue"_qs},
    };
    for (const Case& c : cases) {
        chrome.update(c.phase, c.includesMusicBrainz, 0.5, u"Step"_qs, u"Caption"_qs, c.warning);
        EXPECT_EQ(chrome.phaseLineLabel()->text(), c.line);
        // A warning turns the step label orange, whatever the step.
        EXPECT_EQ(chrome.stepLabel()->palette().color(QPalette::WindowText) == QColor(0xff, 0x95, 0x00), c.warning);
    }
    // No caption: no caption line. The compact form keeps its texts within 280 pt.
    chrome.update(MetadataAnalyzeScanPhase::local, true, 0.2, QString(200, u'x'), {}, false);
    chrome.show();
    EXPECT_TRUE(chrome.captionLabel()->isHidden());
    EXPECT_LE(chrome.maximumWidth(), 280);
    EXPECT_GT(chrome.stepLabel()->heightForWidth(chrome.width()), chrome.stepLabel()->fontMetrics().lineSpacing())
        << "a long step label wraps and grows";
    EXPECT_LE(chrome.bar()->maximumWidth(), 220);
    chrome.update(MetadataAnalyzeScanPhase::local, true, 0.2, u"Step"_qs, u"Caption"_qs, false);
    EXPECT_FALSE(chrome.captionLabel()->isHidden());
}

// A scan's header left showing across a light/dark switch takes the new scheme's inks, as one made
// in it: its texts and bar are coloured by value, not inherited.
TEST(MetadataScanProgressChrome, ASwitchedSchemeRedrawsItsInksAsAFreshOne)
{
    QPalette light;
    light.setColor(QPalette::WindowText, QColor(0x20, 0x18, 0x18));
    light.setColor(QPalette::Highlight, QColor(0xc0, 0x30, 0x50));
    QPalette dark;
    dark.setColor(QPalette::WindowText, QColor(0xf0, 0xea, 0xea));
    dark.setColor(QPalette::Highlight, QColor(0xe0, 0x60, 0x80));
    const auto inks = [](const MetadataScanProgressChrome& chrome) {
        return std::tuple(chrome.stepLabel()->palette().color(QPalette::WindowText), chrome.captionLabel()->palette().color(QPalette::WindowText),
                          chrome.bar()->palette().color(QPalette::Highlight));
    };
    for (const bool warning : {false, true}) {
        SCOPED_TRACE(warning ? "warning" : "plain");
        QWidget switched;
        switched.setPalette(light);
        auto* open = new MetadataScanProgressChrome(true, &switched);
        open->update(MetadataAnalyzeScanPhase::musicBrainz, true, 0.4, u"Step"_qs, u"Caption"_qs, warning);
        const auto before = inks(*open);
        switched.setPalette(dark);

        QWidget fresh;
        fresh.setPalette(dark);
        auto* made = new MetadataScanProgressChrome(true, &fresh);
        made->update(MetadataAnalyzeScanPhase::musicBrainz, true, 0.4, u"Step"_qs, u"Caption"_qs, warning);
        EXPECT_EQ(inks(*open), inks(*made));
        EXPECT_EQ(before != inks(*made), !warning) << "only the plain inks follow the scheme";
    }
}

TEST(TableHierarchyProbe, DescribesItemViewsWithTheirPathsAndWalksOnShowsOnly)
{
    ManualScheduler scheduler;
    QWidget window;
    auto* outer = new QWidget(&window);
    new QLabel(u"a"_qs, outer);
    new QLabel(u"b"_qs, outer);
    auto* table = new QTableView(outer);
    QStandardItemModel model(3, 2);
    table->setModel(&model);
    auto* tree = new QTreeView(&window);
    tree->setItemDelegate(nullptr);
    TableHierarchyProbe* probe = debugNSTableProbe(outer, u"test-view"_qs, scheduler);
    EXPECT_EQ(scheduler.pendingCount(), 0) << "nothing is walked before the window shows";

    const QStringList lines = TableHierarchyProbe::collectTables(&window, u"contentView"_qs);
    // Depth first, parent before children: the table, its two headers (item views too), the tree, its header.
    ASSERT_EQ(lines.size(), 5) << lines.join(u"\n"_qs).toStdString();
    const QString tablePath = u"contentView>QWidget[0]>QTableView[2]"_qs;
    EXPECT_EQ(lines[0], u"class=QTableView outline=false rows=3 cols=2 delegate=QStyledItemDelegate model=QStandardItemModel "
                       u"superChain=QTableView<QWidget<QWidget path="_qs + tablePath);
    EXPECT_TRUE(lines[1].startsWith(u"class=QHeaderView outline=false rows=3 cols=2 delegate=nil model=QStandardItemModel "_qs));
    EXPECT_TRUE(lines[1].contains(u" superChain=QHeaderView<QTableView<QWidget<QWidget path="_qs + tablePath + u">QHeaderView["_qs));
    EXPECT_TRUE(lines[2].contains(u" path="_qs + tablePath + u">QHeaderView["_qs));
    EXPECT_EQ(lines[3], u"class=QTreeView outline=true rows=0 cols=0 delegate=nil model=nil superChain=QTreeView<QWidget "
                       u"path=contentView>QTreeView[1]"_qs);
    EXPECT_TRUE(lines[4].startsWith(u"class=QHeaderView "_qs));

    // First show: three walks (0, 0.2 and 1.0 s); repaints add none; a later show adds one.
    QLoggingCategory::setFilterRules(u"kavro.diagnostics.debug=true"_qs);
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (QByteArray(context.category) == "kavro.diagnostics")
            logged.append(text);
    });
    window.show();
    EXPECT_EQ(scheduler.pendingCount(), 3);
    window.repaint();
    outer->update();
    QCoreApplication::processEvents();
    EXPECT_EQ(scheduler.pendingCount(), 3);
    scheduler.advance(1.0);
    window.hide();
    window.show();
    EXPECT_EQ(scheduler.pendingCount(), 1);
    scheduler.runDue();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(u"kavro.diagnostics.debug=false"_qs);
    ASSERT_EQ(logged.size(), 4 * 5) << logged.join(u'\n').toStdString();
    EXPECT_EQ(logged[0], u"tableProbe label=test-view reason=shown delay=0.00 "_qs + lines[0]);
    EXPECT_TRUE(logged[5].startsWith(u"tableProbe label=test-view reason=shown delay=0.20 class=QTableView "_qs));
    EXPECT_TRUE(logged[10].contains(u" delay=1.00 class=QTableView "_qs));
    EXPECT_TRUE(logged[15].contains(u" delay=0.00 class=QTableView "_qs));
    EXPECT_EQ(probe->label(), u"test-view"_qs);

    // Off by default: no walk is logged.
    logged.clear();
    window.hide();
    window.show();
    scheduler.runDue();
    EXPECT_TRUE(logged.isEmpty());
}

MetadataFinding finding(const QString& id, MetadataFindingKind kind)
{
    MetadataFinding f;
    f.id = id;
    f.kind = kind;
    f.summary = u"Finding "_qs + id;
    return f;
}

TEST(MetadataReviewRibbon, CountsFindingsAndKinds)
{
    MetadataReviewSummaryRibbon ribbon;
    ribbon.setFindings({finding(u"a"_qs, MetadataFindingKind::trimmableWhitespace)});
    EXPECT_EQ(ribbon.issuesLabel()->text(), u"1 issue"_qs);
    EXPECT_EQ(ribbon.kindsLabel()->text(), u"1 kind"_qs);
    ribbon.setFindings({finding(u"a"_qs, MetadataFindingKind::trimmableWhitespace), finding(u"b"_qs, MetadataFindingKind::placeholderArtist),
                        finding(u"c"_qs, MetadataFindingKind::trimmableWhitespace)});
    EXPECT_EQ(ribbon.issuesLabel()->text(), u"3 issues"_qs);
    EXPECT_EQ(ribbon.kindsLabel()->text(), u"2 kinds"_qs);
    // "Placeholder artist" before "Whitespace cleanup".
    EXPECT_EQ(ribbon.cells(), (QList<MetadataKindCount>{{MetadataFindingKind::placeholderArtist, 1}, {MetadataFindingKind::trimmableWhitespace, 2}}));
}

// ---- The window from the running application

class MetadataReviewWindowTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
        MainWindowStatePersistence::resetForTesting();
        previousStyle = QApplication::style()->name();
        app = std::make_unique<KavroApp>(output, Scheduler::main());
        app->showMainWindow();
        ASSERT_TRUE(waitFor([&] { return model().isLibraryCoreReady(); }, 60000));
    }
    void TearDown() override
    {
        // The process-wide artwork pool outlives windows: a cover still being encoded when the
        // process exits would run into the image plugins' teardown.
        waitFor([] { return ArtworkBrowseLoader::artworkPool().activeThreadCount() == 0; }, 30000);
        app.reset();
        ArtworkBrowseLoader::artworkPool().waitForDone();
        if (qobject_cast<OverlayScrollbarStyle*>(QApplication::style()))
            QApplication::setStyle(QStyleFactory::create(previousStyle));
        BrowseWindowLiveResizeGate::resetForTesting();
        MainWindowStatePersistence::resetForTesting();
        TemporaryLibraryTest::TearDown();
    }
    LibraryModel& model() { return app->library(); }
    // Tracks whose artist starts with "- " (the trimmable whitespace the analysis finds; padded titles
    // are trimmed as they are read).
    void indexFaultyFolder(int tracks)
    {
        QList<test::AudioFileSpec> files;
        for (int i = 1; i <= tracks; ++i)
            files.append({u"%1.mp3"_qs.arg(i), u"sine=frequency=440:duration=0.3"_qs,
                          {u"-metadata"_qs, u"title=Song %1  "_qs.arg(i), u"-metadata"_qs, u"artist=- Band"_qs, u"-metadata"_qs,
                           u"album=Record"_qs, u"-metadata"_qs, u"track=%1"_qs.arg(i), u"-metadata"_qs, u"genre=Rock"_qs,
                           u"-metadata"_qs, u"date=2001"_qs}});
        test::makeAudioFiles(QDir(media.path()), files);
        bool done = false;
        model().addLibraryFolder(media.path(), [&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done && !model().indexing.isIndexing() && !model().indexing.isWarmingArtwork(); }));
    }
    MetadataReviewView* openReview()
    {
        EXPECT_TRUE(model().openMetadataReviewWindowAction);
        model().openMetadataReviewWindowAction();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* view = qobject_cast<MetadataReviewView*>(widget); view && view->isVisible())
                return view;
        return nullptr;
    }
    static QPushButton* button(QWidget* in, const QString& text)
    {
        for (QPushButton* b : in->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisibleTo(in->window()))
                return b;
        return nullptr;
    }
    static void click(QPushButton* b)
    {
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static int rowOf(MetadataReviewFindingsList* list, const QString& id)
    {
        for (int i = 0; i < list->findings().size(); ++i)
            if (list->findings()[i].id == id)
                return i;
        return -1;
    }
    void checkApplyAndViewChangeIn(bool dark);
    bool idle()
    {
        return !model().metadataScanning() && !model().metadataQuietPatchRescanRunning() && !model().metadataLowRiskApplyRunning();
    }

    QTemporaryDir media;
    OfflineOutput output;
    QString previousStyle;
    std::unique_ptr<KavroApp> app;
};

TEST_F(MetadataReviewWindowTest, OpensWithAScanThenAppliesAFindingAndTheLowRiskFixes)
{
    indexFaultyFolder(3);
    ASSERT_TRUE(model().metadataFindings().isEmpty());
    MetadataReviewView* review = openReview();
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->windowTitle(), u"Metadata Review"_qs);
    // No findings when it opened: a user-visible scan, the progress over the sidebar and no ribbon.
    ASSERT_TRUE(model().metadataScanning());
    EXPECT_TRUE(review->progressOverlay()->isVisible());
    EXPECT_TRUE(review->sidebar()->rect().contains(review->progressOverlay()->geometry())) << "over the sidebar only";
    EXPECT_FALSE(review->ribbon()->isVisible());
    EXPECT_FALSE(review->rescanButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    // Opened while its controls were disabled by the scan: the focus stands on one once they are not.
    ASSERT_TRUE(review->focusWidget()) << "the window opened with nothing focused";
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(review->focusWidget())->text(QAccessible::Name).isEmpty());
    EXPECT_FALSE(review->progressOverlay()->isVisible());
    MetadataReviewFindingsList* list = review->findingsList();
    ASSERT_TRUE(list->isVisible());
    EXPECT_TRUE(review->ribbon()->isVisible());
    EXPECT_EQ(list->findings(), model().metadataFindings());
    QStringList trims;
    for (const MetadataFinding& f : list->findings())
        if (f.kind == MetadataFindingKind::trimmableWhitespace)
            trims.append(f.id);
    ASSERT_EQ(trims.size(), 3) << "one per track";
    EXPECT_TRUE(review->detailPlaceholder()->isVisible()) << "Select a finding";
    // The list draws the keys' focus itself (no ring goes round a painted list): focused, it looks
    // unlike the same list unfocused.
    list->setFocus(Qt::TabFocusReason);
    const QImage focusedLook = list->grab().toImage();
    review->rescanButton()->setFocus(Qt::TabFocusReason);
    EXPECT_NE(list->grab().toImage(), focusedLook) << "the findings list takes the focus but draws none";

    // A click on the row selects it and shows its detail.
    const int row = rowOf(list, trims[0]);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(row).center());
    EXPECT_EQ(review->selection(), trims[0]);
    ASSERT_TRUE(review->detailArea()->isVisible());
    EXPECT_EQ(review->detailTitle()->text(), list->findings()[row].summary);

    // The clicked list takes the arrows: Down selects the next finding (in view), Up comes back. A
    // screen reader hears the finding the keys reached: its row reads focused (only the list did).
    review->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(review));
    list->setFocus(Qt::TabFocusReason);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(list);
    const auto focusedRows = [&] {
        QStringList names;
        for (int i = 0; i < reader->childCount(); ++i)
            if (QAccessibleInterface* item = reader->child(i); item->state().focused) {
                EXPECT_TRUE(item->state().selected) << item->text(QAccessible::Name).toStdString();
                names.append(item->text(QAccessible::Name));
            }
        return names;
    };
    EXPECT_EQ(QAccessible::queryAccessibleInterface(review)->role(), QAccessible::Window);
    ASSERT_GT(list->findings().size(), row + 1);
    for (const auto& [key, at] : {std::pair{Qt::Key_Down, row + 1}, std::pair{Qt::Key_Up, row}}) {
        QTest::keyClick(list, key);
        EXPECT_EQ(review->selection(), list->findings()[at].id);
        EXPECT_TRUE(list->viewport()->rect().contains(list->rowRect(at)));
        EXPECT_EQ(focusedRows(), QStringList{list->findings()[at].summary});
        ASSERT_TRUE(reader->focusChild());
        EXPECT_EQ(reader->focusChild()->text(QAccessible::Name), list->findings()[at].summary);
    }
    review->rescanButton()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(focusedRows(), QStringList{}) << "the keys left the list";
    EXPECT_EQ(review->selection(), trims[0]);

    // "Apply to library": one batch under the finding's id; the quiet rescan drops the finding, and
    // the detail column says so at once.
    click(button(review->detailArea(), u"Apply to library"_qs));
    ASSERT_TRUE(waitFor([&] { return rowOf(list, trims[0]) < 0; }));
    EXPECT_TRUE(review->detailPlaceholder()->isVisible());
    EXPECT_EQ(sqlite(u"SELECT DISTINCT source FROM metadata_patch_audit"_qs), u"metadata_review_finding|"_qs + trims[0]);
    ASSERT_TRUE(waitFor([&] { return !review->selection(); }, 5000));

    // The toolbar's bulk apply: the two tracks left in one batch, then nothing left to apply.
    click(review->applyLowRiskButton());
    ASSERT_TRUE(waitFor([&] { return rowOf(list, trims[1]) < 0 && rowOf(list, trims[2]) < 0 && idle(); }));
    EXPECT_EQ(sqlite(u"SELECT source, COUNT(*) FROM metadata_patch_audit GROUP BY batch_id ORDER BY MIN(id)"_qs),
              u"metadata_review_finding|"_qs + trims[0] + u"|1\nmetadata_review_apply_low_risk|2"_qs);
    EXPECT_EQ(sqlite(u"SELECT DISTINCT artist FROM tracks"_qs), u"Band"_qs);
    ASSERT_TRUE(waitFor([&] { return review->applyLowRiskButton()->isEnabled(); }));
    click(review->applyLowRiskButton());
    ASSERT_TRUE(waitFor([&] { return review->statusLabel()->text() == u"No low-risk auto-fixes to apply."_qs; }));
    EXPECT_EQ(sqlite(u"SELECT COUNT(DISTINCT batch_id) FROM metadata_patch_audit"_qs), u"2"_qs);

    // A sentence longer than the bar ends in "…" inside it, never cut mid-letter.
    QString longer;
    for (int i = 0; i < 12; ++i)
        longer += u"Some tracks were not changed because their files could not be written. "_qs;
    model().setMetadataLastActionMessage(longer.trimmed());
    ASSERT_TRUE(waitFor([&] { return review->statusLabel()->text().endsWith(u"\u2026"_qs); }));
    QLabel* status = review->statusLabel();
    EXPECT_LE(QFontMetrics(status->font()).horizontalAdvance(status->text()), status->contentsRect().width());
    EXPECT_EQ(status->toolTip(), longer.trimmed());
}

// "Apply to library" is the plain button with its label at 4.5:1, drawn apart while it cannot apply;
// after it, the banner's "View change…" link reads at 4.5:1 on the banner. The window opened in the
// scheme asked for.
void MetadataReviewWindowTest::checkApplyAndViewChangeIn(bool dark)
{
    if (dark)
        settings.setString(u"appearanceMode"_qs, u"dark"_qs);
    indexFaultyFolder(2);
    MetadataReviewView* review = openReview();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    MetadataReviewFindingsList* list = review->findingsList();
    const auto selectTrim = [&]() -> QString {
        for (int i = 0; i < list->findings().size(); ++i)
            if (list->findings()[i].kind == MetadataFindingKind::trimmableWhitespace) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(i).center());
                return list->findings()[i].id;
            }
        return {};
    };
    const QString id = selectTrim();
    ASSERT_FALSE(id.isEmpty());
    QPushButton* apply = button(review->detailArea(), u"Apply to library"_qs);
    ASSERT_TRUE(apply && apply->isEnabled());
    EXPECT_GE(test::labelContrast(apply), 4.5);
    const auto [enabled, disabled] = test::enabledAndDisabled(apply);
    EXPECT_NE(enabled, disabled);
    const QColor behind = test::behindOf(apply);
    EXPECT_LT(test::strongestContrast(disabled, behind), test::strongestContrast(enabled, behind));

    // After the apply the next finding's detail carries the banner with its link.
    click(apply);
    ASSERT_TRUE(waitFor([&] { return rowOf(list, id) < 0 && idle(); }));
    ASSERT_FALSE(selectTrim().isEmpty());
    QPushButton* viewChange = nullptr;
    ASSERT_TRUE(waitFor([&] {
        auto* banner = review->findChild<MetadataPatchActionBanner*>();
        viewChange = banner ? banner->viewChangeButton() : nullptr;
        return viewChange && viewChange->isVisible() && viewChange->isEnabled();
    }, 5000));
    EXPECT_GE(test::strongestContrast(test::shotOf(viewChange), test::behindOf(viewChange)), 4.5);
}

// "Apply low-risk + files" beside a correctly tagged album changes none of its rows (sqlite3) and no
// byte of its files; of a faulty folder it changes the rows of the low-risk finding, whose files
// follow (mutagen), and leaves the album only a riskier finding names as it was.
TEST_F(MetadataReviewWindowTest, ApplyLowRiskWithFilesChangesOnlyTheLowRiskRowsAndTheirFiles)
{
    settings.setBool(QString::fromLatin1(MetadataReviewView::allowFileWriteKey), true);
    const auto album = [](const QString& folder, const QString& artist, const QString& title) {
        QList<test::AudioFileSpec> files;
        for (int i = 1; i <= 2; ++i)
            files.append({folder + u"/%1.mp3"_qs.arg(i), u"sine=frequency=440:duration=0.3"_qs,
                          {u"-metadata"_qs, u"title=Song %1"_qs.arg(i), u"-metadata"_qs, u"artist="_qs + artist, u"-metadata"_qs,
                           u"album_artist=Band"_qs, u"-metadata"_qs, u"album="_qs + title, u"-metadata"_qs,
                           u"track=%1/2"_qs.arg(i), u"-metadata"_qs, u"disc=1/1"_qs, u"-metadata"_qs, u"genre=Rock"_qs,
                           u"-metadata"_qs, u"date=2001"_qs}});
        return files;
    };
    QDir(media.path()).mkpath(u"Correct"_qs);
    QDir(media.path()).mkpath(u"Faulty/Live"_qs);
    test::makeAudioFiles(QDir(media.path()), album(u"Correct"_qs, u"Band"_qs, u"Record"_qs)
                                                 + album(u"Faulty"_qs, u"- Band"_qs, u"Other"_qs)
                                                 + album(u"Faulty/Live"_qs, u"Band"_qs, u"Live (Deluxe Edition) [FLAC]"_qs));
    bool done = false;
    model().addLibraryFolder(media.path(), [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done && !model().indexing.isIndexing() && !model().indexing.isWarmingArtwork(); }));
    const auto rows = [&](const QString& folder) {
        return sqlite(u"SELECT * FROM tracks WHERE path LIKE '%/"_qs + folder + u"/%' ORDER BY id"_qs);
    };
    const auto bytes = [&](const QString& folder) {
        QStringList digests;
        for (const QString& name : QDir(media.filePath(folder)).entryList(QDir::Files, QDir::Name)) {
            QFile file(media.filePath(folder + u"/"_qs + name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            digests.append(QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
        }
        return digests;
    };
    const QString correctRows = rows(u"Correct"_qs), liveRows = rows(u"Faulty/Live"_qs);
    const QStringList correctBytes = bytes(u"Correct"_qs), liveBytes = bytes(u"Faulty/Live"_qs), faultyBytes = bytes(u"Faulty"_qs);
    ASSERT_EQ(correctBytes.size(), 2);

    MetadataReviewView* review = openReview();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    // What the scan offers: the trimmable artist as a low-risk fix, the album note as a riskier one.
    QSet<qint64> live;
    for (const QString& id : sqlite(u"SELECT id FROM tracks WHERE path LIKE '%/Live/%'"_qs).split(u'\n'))
        live.insert(id.toLongLong());
    bool riskierLive = false;
    for (const MetadataFinding& finding : model().metadataFindings()) {
        const QSet<qint64> ids(finding.affectedTrackIds.cbegin(), finding.affectedTrackIds.cend());
        if (finding.isAutoFixable && finding.autoFixRisk == MetadataAutoFixRisk::low)
            EXPECT_FALSE(ids.intersects(live)) << finding.summary.toStdString();
        riskierLive = riskierLive || (finding.autoFixRisk != MetadataAutoFixRisk::low && ids == live);
    }
    ASSERT_TRUE(riskierLive) << "the fixture's album note must be offered at a higher risk";
    ASSERT_TRUE(review->applyLowRiskFilesButton()->isVisible());
    click(review->applyLowRiskFilesButton());
    ASSERT_TRUE(waitFor([&] { return !idle(); }, 5000));
    ASSERT_TRUE(waitFor([&] { return idle(); }));

    EXPECT_EQ(sqlite(u"SELECT group_concat(DISTINCT artist) FROM tracks WHERE path LIKE '%/Faulty/_.mp3'"_qs), u"Band"_qs);
    for (const QString& name : {u"1.mp3"_qs, u"2.mp3"_qs}) {
        QProcess process;
        process.start(u"/usr/bin/python3"_qs, {u"-c"_qs, u"import sys, mutagen; print(mutagen.File(sys.argv[1], easy=True)['artist'][0])"_qs,
                                               media.filePath(u"Faulty/"_qs + name)});
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), u"Band"_qs) << name.toStdString();
    }
    EXPECT_NE(bytes(u"Faulty"_qs), faultyBytes);
    EXPECT_EQ(rows(u"Correct"_qs), correctRows);
    EXPECT_EQ(rows(u"Faulty/Live"_qs), liveRows);
    EXPECT_EQ(bytes(u"Correct"_qs), correctBytes);
    EXPECT_EQ(bytes(u"Faulty/Live"_qs), liveBytes);
}

TEST_F(MetadataReviewWindowTest, ApplyAndViewChangeReadInTheLightScheme) { checkApplyAndViewChangeIn(false); }
TEST_F(MetadataReviewWindowTest, ApplyAndViewChangeReadInTheDarkScheme) { checkApplyAndViewChangeIn(true); }

// A scan's header left showing in the open window across a light/dark switch reads in the new
// scheme: its texts stand out from the panel behind them, in the secondary ink of the window's
// palette, as in a window opened in that scheme.
TEST_F(MetadataReviewWindowTest, ARunningScanHeaderFollowsALightDarkSwitch)
{
    indexFaultyFolder(1);
    MetadataReviewView* review = openReview();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    // A scan caught at its middle, as the relay publishes it.
    model().setMetadataScanPhase(MetadataAnalyzeScanPhase::local);
    model().setMetadataScanIncludesMusicBrainz(true);
    model().setMetadataScanProgress(0.42);
    model().setMetadataScanStepLabel(u"Checking album consistency"_qs);
    model().setMetadataScanDetailCaption(u"41 of 98 tracks"_qs);
    model().setMetadataScanning(true);
    auto* chrome = review->progressOverlay()->findChild<MetadataScanProgressChrome*>();
    ASSERT_TRUE(chrome && chrome->isVisible());
    for (const char* scheme : {"dark", "light"}) {
        SCOPED_TRACE(scheme);
        settings.setString(u"appearanceMode"_qs, QString::fromLatin1(scheme));
        QCoreApplication::processEvents();
        const QColor secondary = MetadataToolsText::toneColor(review, MetadataToolsText::Tone::secondary);
        for (QLabel* label : {chrome->phaseLineLabel(), chrome->percentLabel(), chrome->stepLabel()}) {
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_EQ(label->palette().color(QPalette::WindowText), secondary);
            EXPECT_GE(test::strongestContrast(test::shotOf(label), test::behindOf(label)), 3.0);
        }
        EXPECT_GE(test::strongestContrast(test::shotOf(chrome->captionLabel()), test::behindOf(chrome->captionLabel())), 2.0);
        EXPECT_EQ(chrome->bar()->palette().color(QPalette::Highlight), review->palette().color(QPalette::Highlight));
    }
}

TEST_F(MetadataReviewWindowTest, EmptyStatesFollowTheLastAnalysisAndRescanClearsTheSelection)
{
    MetadataReviewView* review = openReview();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    // An analysis over a library with no tracks.
    EXPECT_EQ(review->emptyStateTitle(), u"No indexed music"_qs);
    EXPECT_TRUE(review->emptyState()->isVisible());
    EXPECT_FALSE(review->applyLowRiskFilesButton()->isVisible());
    settings.setBool(QString::fromLatin1(MetadataReviewView::allowFileWriteKey), true);
    EXPECT_TRUE(review->applyLowRiskFilesButton()->isVisible()) << "the setting shows the button without reopening";

    indexFaultyFolder(1);
    click(review->rescanButton());
    ASSERT_TRUE(waitFor([&] { return idle() && !model().metadataFindings().isEmpty(); }));
    review->select(model().metadataFindings().first().id);
    EXPECT_TRUE(review->detailArea()->isVisible());
    click(review->rescanButton());
    EXPECT_EQ(review->selection(), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return idle(); }));
}

} // namespace
