// The repair table of the "Fix metadata" window: the fix control's states, the comparison cell's
// colours, the pagination texts, and the live table of the window KavroApp::openWindow makes after
// a real Analyze: a hover shows the pen, "1999" and Return give a blue year override, column edit
// mode seeds its editors as rows scroll into view, Escape ends it, and a linked "abc" changes no row.
#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/MetadataTools/MetadataFixFacetComparisonCell.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorState.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorView.h"
#include "KavroApp/MetadataTools/MetadataFixApplyPreflightSheet.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorWindow.h"
#include "KavroApp/MetadataTools/MetadataFixRepairTable.h"
#include "KavroApp/MetadataTools/MetadataFixRepairTrackTable.h"
#include "KavroApp/MetadataTools/MetadataFixSuggestedFixesView.h"
#include "KavroApp/DisabledLookProbe.h"
#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/MetadataFixTestSupport.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Support/ReadingOrder.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Audio/AudioOutput.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <functional>
#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace kavro;

namespace {

using State = MetadataFixRowFixControl::State;
using Tone = MetadataFixFacetComparisonCell::Tone;

// The pointer moving over the painted page (a move QTest sends lands on whatever the window shows there).
void hover(QWidget* page, const QPoint& position)
{
    QMouseEvent move(QEvent::MouseMove, position, page->mapToGlobal(position), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(page, &move);
}

TEST(MetadataFixRowFixControl, FirstMatchingStateWins)
{
    struct Case {
        const char* name;
        MetadataFixRowFixControl::ApplyState apply;
        bool empty;
        bool scanning;
        State state;
        bool enabled;
        QString help;
    };
    const qint64 id = 7;
    MetadataFixRowFixControl::ApplyState failedAndApplying;
    failedAndApplying.failed = {id};
    failedAndApplying.applying = {id};
    MetadataFixRowFixControl::ApplyState failedWithMessage = failedAndApplying;
    failedWithMessage.lastErrorMessage = u"Disk full."_qs;
    MetadataFixRowFixControl::ApplyState queuedRunning;
    queuedRunning.sequentialRunning = true;
    queuedRunning.queued = {id};
    queuedRunning.applying = {id};
    MetadataFixRowFixControl::ApplyState queuedStopped = queuedRunning;
    queuedStopped.sequentialRunning = false;
    MetadataFixRowFixControl::ApplyState fileFailed;
    fileFailed.fileWriteFailed = {id};
    fileFailed.succeeded = {id};
    MetadataFixRowFixControl::ApplyState applied;
    applied.succeeded = {id};
    MetadataFixRowFixControl::ApplyState appliedWithFile = applied;
    appliedWithFile.fileTagsWritten = {id};
    const QString indexOnly = u"Library index updated for this row."_qs;
    const Case cases[] = {
        {"failed wins over applying", failedAndApplying, false, false, State::failed, true,
         u"Apply failed; try again or check the message above."_qs},
        {"failed shows the error", failedWithMessage, false, false, State::failed, true, u"Disk full."_qs},
        {"failed while scanning", failedWithMessage, false, true, State::failed, false, u"Disk full."_qs},
        {"failed with nothing left", failedWithMessage, true, false, State::failed, false, u"Disk full."_qs},
        {"queued in a running sweep waits", queuedRunning, false, false, State::waiting, false,
         u"This row applies after rows ahead of it finish."_qs},
        {"queued without a sweep applies", queuedStopped, false, false, State::applying, false, u"Applying changes\u2026"_qs},
        {"file write failed", fileFailed, true, false, State::fileWriteFailed, true, {}},
        {"file write failed while scanning", fileFailed, true, true, State::fileWriteFailed, false, {}},
        {"file write failed but edits remain", fileFailed, false, false, State::idle, true, {}},
        {"applied, index only", applied, true, false, State::applied, false, indexOnly},
        {"applied with the file", appliedWithFile, true, false, State::applied, false,
         indexOnly + u" Embedded file tags were updated too."_qs},
        {"applied but edits remain", applied, false, false, State::idle, true, {}},
        {"idle with nothing to apply", {}, true, false, State::idle, false, {}},
        {"idle while scanning", {}, false, true, State::idle, false, {}},
    };
    for (const Case& c : cases) {
        const auto control = MetadataFixRowFixControl::fixRowAffordance(c.apply, id, c.empty, c.scanning);
        EXPECT_EQ(control.state, c.state) << c.name;
        EXPECT_EQ(control.enabled, c.enabled) << c.name;
        if (!c.help.isEmpty())
            EXPECT_EQ(control.help, c.help) << c.name;
    }
    EXPECT_EQ(MetadataFixRowFixControl::fixRowAffordance(fileFailed, id, true, false).text, u"Retry file tags"_qs);
    EXPECT_EQ(MetadataFixRowFixControl::fixRowAffordance(queuedRunning, id, false, false).text, u"Waiting\u2026"_qs);
}

TEST(MetadataFixFacetComparisonCell, LinesFollowWhereTheAfterValueComesFrom)
{
    const QString dash = MetadataFixFacetComparisonCell::dash;
    struct Case {
        const char* name;
        bool participates;
        QString before, suggested, effective;
        QList<MetadataFixFacetComparisonCell::Line> lines;
    };
    const Case cases[] = {
        {"unchanged", false, u"Rock"_qs, u"Rock"_qs, u"Rock"_qs, {{u"Rock"_qs, Tone::primary}}},
        {"not taking part shows one line", false, u"Rock"_qs, u"Pop"_qs, u"Pop"_qs, {{u"Rock"_qs, Tone::primary}}},
        {"suggested", true, u"Rock"_qs, u"Pop"_qs, u"Pop"_qs, {{u"Rock"_qs, Tone::red}, {u"Pop"_qs, Tone::green}}},
        {"suggestion overridden", true, u"Rock"_qs, u"Pop"_qs, u"Jazz"_qs, {{u"Rock"_qs, Tone::red}, {u"Jazz"_qs, Tone::blue}}},
        {"override only", false, u"1994"_qs, u"1994"_qs, u"1999"_qs, {{u"1994"_qs, Tone::primary}, {u"1999"_qs, Tone::blue}}},
        {"override equal to the value", false, u"Rock"_qs, u"Pop"_qs, u"Rock"_qs, {{u"Rock"_qs, Tone::blue}}},
        {"blank before emptied", true, u"  "_qs, u""_qs, u""_qs, {{dash, Tone::red}, {dash, Tone::green}}},
        {"cleared by the suggestion", true, u"Rock"_qs, dash, dash, {{u"Rock"_qs, Tone::red}, {dash, Tone::green}}},
    };
    for (const Case& c : cases) {
        MetadataFixFacetComparisonCell cell{u"genre"_qs, c.participates, c.before, c.suggested, c.effective};
        EXPECT_EQ(cell.valueLines(), c.lines) << c.name;
    }
    MetadataFixFacetComparisonCell path{u"artworkPath"_qs, false, dash, dash, dash};
    EXPECT_EQ(path.maxLines(), 2);
    EXPECT_EQ(path.seededDraft(), QString());
    EXPECT_EQ(MetadataFixFacetComparisonCell::valueWidth(30, MetadataFixFacetComparisonCell::editAffordanceReserve(true, false, false)), 4);
    EXPECT_EQ(MetadataFixFacetComparisonCell::valueWidth(64, MetadataFixFacetComparisonCell::editAffordanceReserve(true, false, false)), 32);
    EXPECT_EQ(MetadataFixFacetComparisonCell::valueWidth(64, MetadataFixFacetComparisonCell::editAffordanceReserve(true, false, true)), 58);
    // The embed request shows "—" before, and after only when set to true.
    Track track;
    track.id = 1;
    MetadataPatchItem embed{1, {}, std::nullopt};
    embed.patch.embedSiblingCoverArtIntoFileIfMissing = true;
    const CanonicalTrackTags tags = CanonicalTrackTags::projectingHotTrack(track);
    const auto on = MetadataFixFacetComparisonCell::make(u"embedSiblingCoverArt"_qs, true, track, tags, tags, tags, embed, embed);
    EXPECT_EQ(on.beforeText, dash);
    EXPECT_EQ(on.autoAfterText, u"Embed sibling cover"_qs);
    // The seeded text is no flag word: OK stays disabled until one is typed.
    EXPECT_EQ(MetadataFixFacetComparisonCell::commitStep(false, 1, on.facetKey, on.seededDraft()).action,
              MetadataFixFacetComparisonCell::Commit::rejected);
    EXPECT_EQ(MetadataFixFacetComparisonCell::commitStep(true, 1, u"year"_qs, u"abc"_qs).action,
              MetadataFixFacetComparisonCell::Commit::linkedCommit);
    embed.patch.embedSiblingCoverArtIntoFileIfMissing = false;
    EXPECT_EQ(MetadataFixFacetComparisonCell::make(u"embedSiblingCoverArt"_qs, true, track, tags, tags, tags, embed, embed).autoAfterText, dash);
}

TEST(MetadataFixRepairSectionTrackBlock, PaginationTexts)
{
    struct Case {
        int remaining;
        QString text;
        QString button;
    };
    const Case cases[] = {
        {201, u"201 more rows not shown in this section."_qs, u"Show next 200"_qs},
        {200, u"200 more rows not shown in this section."_qs, u"Show 200"_qs},
        {1, u"1 more row not shown in this section."_qs, u"Show 1"_qs},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MetadataFixRepairSectionTrackBlock::remainingRowsText(c.remaining), c.text);
        EXPECT_EQ(MetadataFixRepairSectionTrackBlock::showNextText(c.remaining), c.button);
    }
    EXPECT_EQ(MetadataFixRepairSectionTrackBlock::showAllText(401), u"Show all 401 in section"_qs);
    EXPECT_EQ(MetadataFixRepairSectionTrackBlock::collapsedText(40), u"40 rows \u00b7 tap Show table to expand"_qs);
}

class MetadataFixRepairTableTest : public test::MetadataFixLibraryTest {
protected:
    void TearDown() override
    {
        app.reset();
        MetadataFixLibraryTest::TearDown();
    }
    // The window over eight tracks of one album whose title carries a format note (each row is
    // suggested a new album), analysed, with the first section's block built; no window on failure.
    struct Analysed {
        MetadataFixNavigatorWindow* window = nullptr;
        RepairFixSectionModel section;
        MetadataFixRepairSectionTrackBlock* block = nullptr;
    };
    // `adjust` may rename or retag the files before they are made.
    Analysed openAnalysedWindow(const std::function<void(QList<test::AudioFileSpec>&)>& adjust = {})
    {
        QList<test::AudioFileSpec> files;
        for (int i = 1; i <= 8; ++i)
            files.append({u"%1.mp3"_qs.arg(i), u"sine=frequency=440:duration=0.3"_qs,
                          {u"-metadata"_qs, u"title=Song %1"_qs.arg(i), u"-metadata"_qs, u"artist=Band"_qs, u"-metadata"_qs,
                           u"album=Record (Deluxe Edition) [FLAC]"_qs, u"-metadata"_qs, u"track=%1"_qs.arg(i), u"-metadata"_qs,
                           u"date=1994"_qs}});
        if (adjust)
            adjust(files);
        Analysed out;
        test::makeAudioFiles(QDir(media.path()), files);
        MetadataFixNavigatorWindow* window = indexAndAnalyze(media.path());
        if (!window)
            return out;
        MetadataFixNavigatorView* view = window->view();
        if (!test::spinUntil([&] { return !window->state().cachedRepairSections().isEmpty(); }, 10000))
            return out;
        out.section = window->state().cachedRepairSections().first();
        view->ensureWidgetVisible(view->suggestedFixes(), 0, 0);
        if (!test::spinUntil([&] { return (out.block = view->suggestedFixes()->sectionBlock(out.section.id)) != nullptr; }))
            return out;
        out.window = window;
        return out;
    }
    // The application over the folder (its files already made), its Fix Metadata window opened and
    // analysed with its repair sections prepared; none on failure.
    MetadataFixNavigatorWindow* indexAndAnalyze(const QString& folder)
    {
        model.reset();
        app = std::make_unique<KavroApp>(output, Scheduler::main());
        LibraryModel& library = app->library();
        library.bootstrapCore();
        if (!library.isLibraryCoreReady())
            return nullptr;
        bool added = false;
        library.addLibraryFolder(folder, [&] { added = true; });
        if (!test::spinUntil([&] { return added && !library.indexing.isIndexing() && !library.indexing.isWarmingArtwork(); }))
            return nullptr;
        auto* window = qobject_cast<MetadataFixNavigatorWindow*>(app->openWindow(u"fixMetadata"_qs));
        if (!window)
            return nullptr;
        window->resize(1000, 400);
        if (!analyze(window))
            return nullptr;
        return window;
    }
    bool analyze(MetadataFixNavigatorWindow* window)
    {
        LibraryModel& library = app->library();
        MetadataFixNavigatorView* view = window->view();
        if (!test::spinUntil([&] { return view->analyzeButton()->isEnabled(); }))
            return false;
        QTest::mouseClick(view->analyzeButton(), Qt::LeftButton);
        return test::spinUntil([&] { return library.metadataScanning() || window->state().repairPrefetchInFlight(); }, 5000)
            && test::spinUntil([&] { return !library.metadataScanning() && !window->state().repairPrefetchInFlight(); });
    }
    // What Settings' "Re-scan all folders" does, to its end.
    bool rescan()
    {
        LibraryModel& library = app->library();
        bool reloaded = false;
        library.restoreFolderAndReload(true, [&] { reloaded = true; });
        return test::spinUntil([&] { return reloaded && !library.indexing.isIndexing() && !library.indexing.isWarmingArtwork(); });
    }
    qint64 trackIdOf(const QString& fileName)
    {
        return sqlite(u"SELECT id FROM tracks WHERE path LIKE '%/"_qs + fileName + u"'"_qs).toLongLong();
    }
    // The row's Fix clicked on the live table and confirmed in the preflight; true once it applied.
    bool fixRow(MetadataFixNavigatorWindow* window, const QString& sectionId, qint64 trackId)
    {
        MetadataFixSuggestedFixesView* fixes = window->view()->suggestedFixes();
        MetadataFixRepairSectionTrackBlock* block = fixes->sectionBlock(sectionId);
        MetadataFixRepairTrackTable* table = block ? block->table() : nullptr;
        if (!table || !table->fixControl(trackId).enabled)
            return false;
        MetadataFixRepairTablePage* page = table->pages().first();
        window->view()->ensureWidgetVisible(block, 0, 0);
        QTest::mouseClick(page, Qt::LeftButton, {}, page->mapFrom(table, table->fixRect(trackId).center()));
        if (!test::spinUntil([&] { return window->preflightSheet() && window->preflightSheet()->isVisible(); }))
            return false;
        QTest::keyClick(window->preflightSheet(), Qt::Key_Return);
        LibraryModel& library = app->library();
        return test::spinUntil([&] {
            return library.metadataPatchApplySucceededTrackIds().contains(trackId) && !library.metadataQuietPatchRescanRunning()
                && !library.metadataScanning() && !window->state().repairPrefetchInFlight();
        });
    }
    static QString mutagen(const QString& script, const QString& path)
    {
        QProcess process;
        process.start(u"/usr/bin/python3"_qs, {u"-c"_qs, u"import sys, mutagen, mutagen.id3; f = sys.argv[1]; "_qs + script, path});
        process.waitForFinished(20000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    OfflineOutput output;
    std::unique_ptr<KavroApp> app;
};

// The header's info button: disabled, its symbol must fade (Qt's disabled copy of a pixmap lightened it).
TEST_F(MetadataFixRepairTableTest, TheSuggestedFixesInfoButtonFadesWhenDisabled)
{
    const Analysed analysed = openAnalysedWindow();
    ASSERT_TRUE(analysed.window);
    QToolButton* info = nullptr;
    for (QToolButton* button : analysed.window->view()->suggestedFixes()->findChildren<QToolButton*>())
        if (button->accessibleName() == u"About suggested fixes"_qs && button->isVisible())
            info = button;
    ASSERT_TRUE(info);
    for (const char* mode : {"light", "dark"}) {
        SettingsStore::standard().setString(u"appearanceMode"_qs, QString::fromLatin1(mode));
        QCoreApplication::processEvents();
        const test::EnabledAndDisabledLook look = test::enabledAndDisabledLook(*info);
        EXPECT_TRUE(look.fades()) << mode << ": " << look.enabledContrast << ":1 enabled, " << look.disabledContrast << ":1 disabled";
    }
}

// A light/dark switch while the window is open: the header's info symbol, the navigator's placeholder
// picture and a section title's ink are drawn again in the new scheme (each was made once in the old).
TEST_F(MetadataFixRepairTableTest, SymbolsAndTextInksFollowASchemeSwitch)
{
    const Analysed analysed = openAnalysedWindow();
    ASSERT_TRUE(analysed.window);
    MetadataFixNavigatorView* view = analysed.window->view();
    QToolButton* info = nullptr;
    for (QToolButton* button : view->suggestedFixes()->findChildren<QToolButton*>())
        if (button->accessibleName() == u"About suggested fixes"_qs && button->isVisible())
            info = button;
    ASSERT_TRUE(info);
    const QList<QLabel*> placeholders = view->findChildren<QLabel*>(u"placeholderIcon"_qs);
    ASSERT_FALSE(placeholders.isEmpty());
    QLabel* title = nullptr;
    for (QLabel* label : analysed.block->findChildren<QLabel*>())
        if (label->text() == analysed.section.title)
            title = label;
    ASSERT_TRUE(title);
    for (const char* mode : {"light", "dark", "light"}) {
        SettingsStore::standard().setString(u"appearanceMode"_qs, QString::fromLatin1(mode));
        QCoreApplication::processEvents();
        const QPalette& now = view->palette();
        const QColor muted = now.color(QPalette::Active, QPalette::PlaceholderText);
        const QColor icon = test::symbolInk(info->icon().pixmap(info->iconSize()).toImage());
        EXPECT_TRUE(test::nearlyEqualInk(icon, muted)) << mode << ": info symbol " << icon.name().toStdString() << ", muted " << muted.name().toStdString();
        EXPECT_GE(test::strongestContrast(info->grab().toImage()), 3.0) << mode;
        for (QLabel* placeholder : placeholders) {
            const QColor picture = test::symbolInk(placeholder->pixmap().toImage());
            EXPECT_TRUE(test::nearlyEqualInk(picture, muted)) << mode << ": placeholder " << picture.name().toStdString();
        }
        EXPECT_EQ(title->palette().color(QPalette::Active, QPalette::WindowText), now.color(QPalette::Active, QPalette::WindowText)) << mode;
    }
}

// A block is made hidden and its texts shaped before it shows: its first paint only draws them, and
// what it draws is what shaping them while painting draws.
TEST_F(MetadataFixRepairTableTest, ABlockShowsWithItsTextsShapedAndPaintsThemAsPaintingShapesThem)
{
    const Analysed analysed = openAnalysedWindow();
    ASSERT_TRUE(analysed.window);
    MetadataFixNavigatorView* view = analysed.window->view();
    MetadataFixSuggestedFixesView* fixes = view->suggestedFixes();
    const QString id = analysed.section.id;
    // Hide and show the table on the live block: the section's block is made again.
    QTest::mouseClick(analysed.block->collapseToggle(), Qt::LeftButton);
    MetadataFixRepairSectionTrackBlock* collapsed = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (collapsed = fixes->sectionBlock(id)) && collapsed->collapsedLabel(); }));
    // Each table page's first paint: the lines its table had shaped when it began.
    struct FirstPaints final : QObject {
        QHash<QObject*, int> shapedAtFirstPaint;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && !shapedAtFirstPaint.contains(watched))
                if (auto* page = qobject_cast<MetadataFixRepairTablePage*>(watched))
                    for (QObject* o = page->parent(); o; o = o->parent())
                        if (auto* table = qobject_cast<MetadataFixRepairTrackTable*>(o)) {
                            shapedAtFirstPaint.insert(watched, table->shapedLineCount());
                            break;
                        }
            return false;
        }
    } paints;
    qApp->installEventFilter(&paints);
    QTest::mouseClick(collapsed->collapseToggle(), Qt::LeftButton);
    MetadataFixRepairSectionTrackBlock* block = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (block = fixes->sectionBlock(id)) && block->table(); }));
    MetadataFixRepairTrackTable* table = block->table();
    view->ensureWidgetVisible(block, 0, 0);
    MetadataFixRepairTablePage* page = table->pages().first();
    ASSERT_TRUE(test::spinUntil([&] { return paints.shapedAtFirstPaint.contains(page); }));
    qApp->removeEventFilter(&paints);
    EXPECT_GT(paints.shapedAtFirstPaint.value(page), 0);

    // The album cell (red over green) drawn from the texts shaped before, then from texts the paint shapes.
    const qint64 first = analysed.section.rows[0].trackId;
    const QRect cell(page->mapFrom(table, table->cellRect(first, u"album"_qs).topLeft()), table->cellRect(first, u"album"_qs).size());
    ASSERT_FALSE(cell.isEmpty());
    const QImage shapedBefore = page->grab(cell).toImage();
    table->operatorOverlaysChanged(); // every row laid out again, its shaped texts dropped
    ASSERT_EQ(table->shapedLineCount(), 0);
    const QImage shapedWhilePainting = page->grab(cell).toImage();
    EXPECT_GT(table->shapedLineCount(), 0);
    EXPECT_EQ(shapedBefore, shapedWhilePainting);
}

TEST_F(MetadataFixRepairTableTest, CellOverridesColumnEditAndLinkedCommitOnTheWindow)
{
    const Analysed analysed = openAnalysedWindow();
    ASSERT_TRUE(analysed.window);
    MetadataFixNavigatorWindow* window = analysed.window;
    MetadataFixNavigatorView* view = window->view();
    const RepairFixSectionModel& section = analysed.section;
    ASSERT_EQ(section.rows.size(), 8);
    MetadataFixRepairSectionTrackBlock* block = analysed.block;
    MetadataFixRepairTrackTable* table = block->table();
    ASSERT_TRUE(table);
    const qint64 first = section.rows[0].trackId;
    // The album cell shows the suggestion, red over green.
    const auto* album = table->cell(first, u"album"_qs);
    ASSERT_TRUE(album);
    ASSERT_EQ(album->valueLines().size(), 2);
    EXPECT_EQ(album->valueLines()[1], (MetadataFixFacetComparisonCell::Line{u"Record"_qs, Tone::green}));

    // Assistive technology sees the page as a table of rows, each with its cells and its Fix button.
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(table->pages().first());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->role(), QAccessible::Table);
    QAccessibleInterface* firstRow = grid->child(0);
    ASSERT_TRUE(firstRow);
    EXPECT_EQ(firstRow->role(), QAccessible::Row);
    EXPECT_EQ(firstRow->childCount(), int(table->columns().size()));
    EXPECT_EQ(firstRow->child(3)->text(QAccessible::Name), u"Album: Record (Deluxe Edition) [FLAC] \u2192 Record"_qs);
    QAccessibleInterface* fixButton = firstRow->child(firstRow->childCount() - 1);
    EXPECT_EQ(fixButton->role(), QAccessible::Button);
    EXPECT_EQ(fixButton->text(QAccessible::Name), u"Fix Song 1"_qs);
    ASSERT_TRUE(fixButton->actionInterface());
    EXPECT_EQ(fixButton->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});

    // Hover the year cell: the pen appears; press it, type 1999, Return.
    MetadataFixRepairTablePage* page = table->pages().first();
    table->scrollArea()->horizontalScrollBar()->setValue(table->cellRect(first, u"year"_qs).left() - 300);
    hover(page, page->mapFrom(table, table->cellRect(first, u"year"_qs).center()));
    ASSERT_TRUE(table->hoveredCell());
    EXPECT_EQ(table->hoveredCell()->second, u"year"_qs);
    QTest::mouseClick(page, Qt::LeftButton, {}, page->mapFrom(table, table->penRect(first, u"year"_qs).center()));
    MetadataFixCellEditor* editor = table->editor(first, u"year"_qs);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->lineEdit()->text(), u"1994"_qs);
    editor->lineEdit()->selectAll();
    QTest::keyClicks(editor->lineEdit(), u"1999"_qs);
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(window->state().operatorOverlays().contains(first));
    EXPECT_EQ(window->state().operatorOverlays()[first].patch.year, 1999);
    EXPECT_FALSE(table->editor(first, u"year"_qs));
    const auto* year = table->cell(first, u"year"_qs);
    ASSERT_TRUE(year);
    EXPECT_EQ(year->valueLines().last(), (MetadataFixFacetComparisonCell::Line{u"1999"_qs, Tone::blue}));

    // Column edit mode from the header's pencil: editors for the rows on screen, seeded with their values.
    QTest::mouseClick(page, Qt::LeftButton, {}, page->mapFrom(table, table->headerPencilRect(u"year"_qs).center()));
    EXPECT_EQ(block->bulkEditingFacetKey(), u"year"_qs);
    QScrollArea* outer = view;
    outer->verticalScrollBar()->setValue(outer->verticalScrollBar()->value() + page->mapTo(outer->widget(), QPoint()).y()
                                         - outer->verticalScrollBar()->value());
    ASSERT_TRUE(test::spinUntil([&] { return table->columnEditorCount() > 0; }, 10000));
    const int onScreen = table->columnEditorCount();
    EXPECT_LT(onScreen, 8);
    EXPECT_EQ(table->editor(first, u"year"_qs)->lineEdit()->text(), u"1999"_qs);
    outer->verticalScrollBar()->setValue(outer->verticalScrollBar()->maximum());
    ASSERT_TRUE(test::spinUntil([&] { return table->columnEditorCount() == 8; }, 10000));
    const qint64 last = section.rows[7].trackId;
    EXPECT_EQ(table->editor(last, u"year"_qs)->lineEdit()->text(), u"1994"_qs);
    // Escape ends column edit mode.
    QTest::keyClick(table->editor(last, u"year"_qs)->lineEdit(), Qt::Key_Escape);
    EXPECT_FALSE(block->bulkEditingFacetKey());
    EXPECT_EQ(table->columnEditorCount(), 0);

    // Linked: one draft for every row; "abc" is no year and changes no row.
    block->setBulkEditingFacetKey(u"year"_qs);
    QTest::mouseClick(block->linkButton(), Qt::LeftButton);
    EXPECT_TRUE(block->bulkColumnLinked());
    EXPECT_EQ(block->bulkLinkedDraft(), u"1999"_qs); // the first cached row's effective year
    ASSERT_TRUE(test::spinUntil([&] { return table->editor(last, u"year"_qs) != nullptr; }, 10000));
    QLineEdit* linked = table->editor(last, u"year"_qs)->lineEdit();
    linked->selectAll();
    QTest::keyClicks(linked, u"abc"_qs);
    EXPECT_EQ(block->bulkLinkedDraft(), u"abc"_qs);
    MetadataFixCellEditor* neighbour = table->editor(section.rows[6].trackId, u"year"_qs);
    ASSERT_TRUE(neighbour);
    EXPECT_EQ(neighbour->lineEdit()->text(), u"abc"_qs);
    EXPECT_FALSE(table->editor(last, u"year"_qs)->okButton()->isEnabled());
    const MetadataFixOperatorOverlays before = window->state().operatorOverlays();
    QTest::keyClick(linked, Qt::Key_Return);
    EXPECT_EQ(window->state().operatorOverlays(), before);
    // "2001" then reaches every row of the section.
    linked->selectAll();
    QTest::keyClicks(linked, u"2001"_qs);
    QTest::keyClick(linked, Qt::Key_Return);
    for (const RepairDisplayRow& row : section.rows)
        EXPECT_EQ(window->state().operatorOverlays().value(row.trackId).patch.year, 2001);
    // The applied override goes into the row's Fix.
    EXPECT_TRUE(block->fixSectionButton()->isEnabled());
}

// The table from the keys alone: Tab enters it on the first row's Fix, Up and Down walk the rows, Left
// and Right the cells one can edit, Return opens the cell's editor and gives the keys back to the
// cell once it is committed, and Return on a row's Fix opens its preflight as a click does. A screen
// reader is told which cell has the keys.
TEST_F(MetadataFixRepairTableTest, TheKeysWalkTheTableEditACellAndPressARowsFix)
{
    const Analysed analysed = openAnalysedWindow();
    ASSERT_TRUE(analysed.window);
    MetadataFixNavigatorWindow* window = analysed.window;
    const RepairFixSectionModel& section = analysed.section;
    ASSERT_GE(section.rows.size(), 2);
    MetadataFixRepairTrackTable* table = analysed.block->table();
    MetadataFixRepairTablePage* page = table->pages().first();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    analysed.block->fixSectionButton()->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 12 && QApplication::focusWidget() != page; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page) << "Tab never reached the table";
    const int fix = int(table->columns().size()) - 1;
    const qint64 first = section.rows[0].trackId;
    EXPECT_EQ(table->keyTrackId(), first);
    EXPECT_EQ(table->keyColumn(), fix);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(page);
    const auto keyItem = [&](int row) { return grid->child(row)->child(table->keyColumn()); };
    EXPECT_TRUE(keyItem(0)->state().focused);
    EXPECT_EQ(keyItem(0)->text(QAccessible::Name), u"Fix Song 1"_qs);

    QTest::keyClick(page, Qt::Key_Down);
    EXPECT_EQ(table->keyTrackId(), section.rows[1].trackId);
    EXPECT_TRUE(keyItem(1)->state().focused);
    EXPECT_FALSE(grid->child(0)->child(fix)->state().focused);
    QTest::keyClick(page, Qt::Key_Up);
    QTest::keyClick(page, Qt::Key_Up); // at the top: stays
    EXPECT_EQ(table->keyTrackId(), first);

    // Left to the year, Return: its editor has the keys; 1999 and Return, and they are back on the cell.
    const int year = [&] {
        for (int i = 0; i < table->columns().size(); ++i)
            if (table->columns()[i].facetKey == u"year")
                return i;
        return -1;
    }();
    ASSERT_GE(year, 0);
    for (int i = 0; i < table->columns().size() && table->keyColumn() != year; ++i)
        QTest::keyClick(page, Qt::Key_Left);
    ASSERT_EQ(table->keyColumn(), year);
    EXPECT_TRUE(keyItem(0)->text(QAccessible::Name).startsWith(u"Year: "_qs)) << keyItem(0)->text(QAccessible::Name).toStdString();
    QTest::keyClick(page, Qt::Key_Return);
    MetadataFixCellEditor* editor = table->editor(first, u"year"_qs);
    ASSERT_TRUE(editor);
    EXPECT_EQ(QApplication::focusWidget(), editor->lineEdit());
    editor->lineEdit()->selectAll();
    QTest::keyClicks(editor->lineEdit(), u"1999"_qs);
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(window->state().operatorOverlays().value(first).patch.year, 1999);
    EXPECT_FALSE(table->editor(first, u"year"_qs));
    EXPECT_EQ(QApplication::focusWidget(), page);
    EXPECT_EQ(table->keyColumn(), year);
    // Escape in an editor opened from the keys gives them back too, and changes nothing.
    QTest::keyClick(page, Qt::Key_Space);
    ASSERT_TRUE(table->editor(first, u"year"_qs));
    QTest::keyClick(table->editor(first, u"year"_qs)->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), page);
    EXPECT_EQ(window->state().operatorOverlays().value(first).patch.year, 1999);

    // Right as far as it goes is the row's Fix; Return there opens the preflight.
    for (int i = 0; i < table->columns().size(); ++i)
        QTest::keyClick(page, Qt::Key_Right);
    EXPECT_EQ(table->keyColumn(), fix);
    QTest::keyClick(page, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return window->preflightSheet() && window->preflightSheet()->isVisible(); }));

    // Return fixes it: the section is built again under the keys once the fix lands, and they are on
    // a row's Fix again, in view (they fell to "Deselect all", scrolled out of sight).
    QTest::keyClick(window->preflightSheet(), Qt::Key_Return);
    MetadataFixSuggestedFixesView* fixes = window->view()->suggestedFixes();
    const auto landed = [&] {
        MetadataFixRepairSectionTrackBlock* shown = fixes->sectionBlock(section.id);
        return shown && shown->table() && shown->table()->fixControl(first).state == MetadataFixRowFixControl::State::applied
            && !window->state().repairPrefetchInFlight() && !window->state().model().metadataQuietPatchRescanRunning();
    };
    ASSERT_TRUE(test::spinUntil(landed));
    // The window's keys: the sheet that closed may leave the window itself unactivated offscreen.
    ASSERT_TRUE(test::spinUntil([&] {
        QWidget* keys = window->focusWidget();
        return keys && fixes->sectionBlock(section.id) && fixes->sectionBlock(section.id)->isAncestorOf(keys);
    })) << "the keys are on " << (window->focusWidget() ? window->focusWidget()->accessibleName().toStdString() : "nothing");
    MetadataFixRepairTrackTable* rebuilt = fixes->sectionBlock(section.id)->table();
    // The fixed row's Fix, or the next row's where the fixed one has left the section.
    EXPECT_TRUE(rebuilt->keyTrackId() == first || rebuilt->keyTrackId() == section.rows[1].trackId) << rebuilt->keyTrackId();
    EXPECT_EQ(rebuilt->keyColumn(), fix);
    QWidget* keys = window->focusWidget();
    QWidget* viewport = window->view()->viewport();
    EXPECT_TRUE(viewport->rect().intersects(QRect(keys->mapTo(viewport, QPoint(0, 0)), keys->size())));
}

// Every Fix the keys make leaves them on a control that acts, in view, in the window the app holds,
// active again once the sheet closes as under a window manager: the fixed row's Fix, else the next
// row's, else the next section's first control, else Analyze. The first Fix goes through the sheet's
// "Enable file tag writes" step, which remakes the sections under the keys; before, that Fix and
// the last section's left them on "Deselect all", scrolled out of sight.
TEST_F(MetadataFixRepairTableTest, AFixLeavesTheKeysOnTheNextControlThatActsInView)
{
    SettingsStore::standard().setBool(u"libraryMetadataAllowWritingTagsToFiles"_qs, false);
    const Analysed analysed = openAnalysedWindow([](QList<test::AudioFileSpec>& files) {
        for (int i = 1; i <= 2; ++i)
            files.append({u"b%1.mp3"_qs.arg(i), u"sine=frequency=440:duration=0.3"_qs,
                          {u"-metadata"_qs, u"title=Other %1"_qs.arg(i), u"-metadata"_qs, u"artist=Band"_qs, u"-metadata"_qs,
                           u"album=Second (Remastered) [MP3]"_qs, u"-metadata"_qs, u"track=%1"_qs.arg(i)}});
    });
    ASSERT_TRUE(analysed.window);
    MetadataFixNavigatorWindow* window = analysed.window;
    MetadataFixNavigatorState& state = window->state();
    MetadataFixSuggestedFixesView* fixes = window->view()->suggestedFixes();
    ASSERT_EQ(state.cachedRepairSections().size(), 2);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const RepairFixSectionModel first = state.cachedRepairSections()[0];
    const RepairFixSectionModel second = state.cachedRepairSections()[1];
    qint64 fixed = -1;
    const auto tracks = [](const RepairFixSectionModel& section) {
        QList<qint64> ids;
        for (const RepairDisplayRow& row : section.rows)
            ids.append(row.trackId);
        return ids;
    };
    const auto applied = [&](const QList<qint64>& ids) {
        return std::all_of(ids.cbegin(), ids.cend(), [&](qint64 id) { return state.model().metadataPatchApplySucceededTrackIds().contains(id); });
    };
    const auto settled = [&] {
        QWidget* keys = window->focusWidget();
        return QApplication::activeWindow() == window && !state.repairPrefetchInFlight() && !state.model().metadataQuietPatchRescanRunning()
            && !state.model().metadataSequentialSuggestedFixRunning() && state.model().applyingMetadataPatchTrackIds().isEmpty()
            && keys && keys != window->view() && !window->preflightSheet();
    };
    // The control's key (Space presses a button under every platform theme), the sheet's steps by
    // keys, Fix; the window takes the keys back.
    const auto fix = [&](Qt::Key press, bool enableWrites, const std::function<bool()>& landed) {
        QTest::keyClick(QApplication::focusWidget(), press);
        ASSERT_TRUE(test::spinUntil([&] { return window->preflightSheet() && window->preflightSheet()->isVisible(); }));
        MetadataFixApplyPreflightSheet* sheet = window->preflightSheet();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        auto* enable = sheet->findChild<QPushButton*>(u"enableFileTagWrites"_qs);
        ASSERT_EQ(enable->isVisible(), enableWrites);
        if (enableWrites) {
            ASSERT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() == enable; }));
            QTest::keyClick(enable, Qt::Key_Space);
            ASSERT_FALSE(enable->isVisible());
            ASSERT_TRUE(sheet->isVisible());
        }
        auto* confirm = sheet->findChild<QPushButton*>(u"preflightFix"_qs);
        for (int i = 0; i < 8 && sheet->focusWidget() != confirm; ++i)
            QTest::keyClick(sheet->focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(sheet->focusWidget(), confirm);
        // The sections are fetched again once the fix and the rescan after it are over.
        int refreshes = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&state, &MetadataFixNavigatorState::repairSectionsChanged, window, [&] { ++refreshes; });
        QTest::keyClick(confirm, Qt::Key_Space);
        window->activateWindow();
        const bool over = test::spinUntil([&] { return refreshes > 0 && landed() && settled(); });
        QObject::disconnect(counting);
        QWidget* keys = window->focusWidget();
        const auto* button = qobject_cast<QAbstractButton*>(keys);
        ASSERT_TRUE(over) << "landed " << landed() << ", the keys on " << (keys ? keys->metaObject()->className() : "nothing") << " "
                          << (button ? button->text().toStdString() : std::string());
    };
    // The control, or the table's key cell, stands inside the window's scrolled view.
    const auto inView = [&](QWidget* keys, QRect rect = {}) {
        QWidget* viewport = window->view()->viewport();
        if (rect.isNull())
            rect = keys->rect();
        return keys->isVisible() && keys->isEnabled() && viewport->rect().contains(QRect(keys->mapTo(viewport, rect.topLeft()), rect.size()));
    };

    // The first section's first row, by Tab from its Fix section.
    MetadataFixRepairSectionTrackBlock* block = fixes->sectionBlock(first.id);
    ASSERT_TRUE(block);
    MetadataFixRepairTrackTable* table = block->table();
    block->fixSectionButton()->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 12 && QApplication::focusWidget() != table->pages().first(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), table->pages().first());
    fixed = table->keyTrackId();
    const int fixColumn = int(table->columns().size()) - 1;
    ASSERT_EQ(table->keyColumn(), fixColumn);

    fix(Qt::Key_Return, true, [&] {
        MetadataFixRepairSectionTrackBlock* shown = fixes->sectionBlock(first.id);
        return applied(QList<qint64>{fixed}) && shown && shown->table()->fixControl(fixed).state == State::applied;
    });
    QWidget* keys = window->focusWidget();
    block = fixes->sectionBlock(first.id);
    ASSERT_TRUE(block && block->table()->isAncestorOf(keys)) << "the keys are on " << keys->metaObject()->className() << " "
                                                             << keys->accessibleName().toStdString();
    table = block->table();
    ASSERT_EQ(table->fixControl(fixed).state, State::applied);
    EXPECT_NE(table->keyTrackId(), fixed);
    EXPECT_EQ(table->keyColumn(), fixColumn);
    EXPECT_TRUE(table->fixControl(table->keyTrackId()).enabled);
    EXPECT_TRUE(inView(table, table->fixRect(table->keyTrackId())));

    // The section's Fix section: no row of it acts any more, and the keys stand on the next section's first control.
    block->fixSectionButton()->setFocus(Qt::TabFocusReason);
    fix(Qt::Key_Space, false, [&] { return applied(tracks(first)); });
    MetadataFixRepairSectionTrackBlock* next = fixes->sectionBlock(second.id);
    keys = window->focusWidget();
    ASSERT_TRUE(next && next->isAncestorOf(keys)) << keys->accessibleName().toStdString();
    EXPECT_EQ(keys, ReadingOrder::edgeStop(next, true)) << keys->accessibleName().toStdString();
    EXPECT_TRUE(inView(keys));

    // The last section's: no section follows, and the keys stand on the window's Analyze.
    next->fixSectionButton()->setFocus(Qt::TabFocusReason);
    fix(Qt::Key_Space, false, [&] { return applied(tracks(second)); });
    keys = window->focusWidget();
    EXPECT_EQ(keys, window->view()->analyzeButton()) << keys->accessibleName().toStdString();
    EXPECT_TRUE(inView(keys));
}

// A hovered cell keeps the lines its row was measured with: a title that fits one line until the
// pen takes its room ends that line in "…" beside the pen, rather than breaking after its first word
// (which left "The Velvet" of "The Velvet Engines") or growing a line past the row.
TEST_F(MetadataFixRepairTableTest, AHoveredCellEndsTheLineThePenShortensInAnEllipsis)
{
    const Analysed analysed = openAnalysedWindow();
    ASSERT_TRUE(analysed.window);
    MetadataFixRepairTrackTable* table = analysed.block->table();
    ASSERT_TRUE(table);
    const qint64 first = analysed.section.rows[0].trackId;
    MetadataFixRepairTablePage* page = table->pages().first();
    const QString key = u"title"_qs;
    table->scrollArea()->horizontalScrollBar()->setValue(0);
    double columnWidth = 0;
    for (const MetadataFixRepairTrackTable::Column& column : table->columns())
        if (column.facetKey == key)
            columnWidth = column.width;
    ASSERT_GT(columnWidth, 0);
    // The cells' font is monospaced: a title of one advance per character.
    QFont font = MetadataToolsText::roleFont(table, MetadataToolsText::Role::footnote);
    font.setFamily(u"Geist Mono"_qs);
    const double advance = QFontMetricsF(font).horizontalAdvance(u'x');
    using Cell = MetadataFixFacetComparisonCell;
    const int fits = int(Cell::valueWidth(columnWidth, 0) / advance);
    const int fitsBesidePen = int(Cell::valueWidth(columnWidth, Cell::penReserve) / advance);
    ASSERT_GT(fits, fitsBesidePen + 1);
    const QString title = u"Ab "_qs + QString(fits - 3, u'x');

    // The title becomes the override, typed into the cell's editor.
    const auto centre = [&] { return page->mapFrom(table, table->cellRect(first, key).center()); };
    hover(page, centre());
    QTest::mouseClick(page, Qt::LeftButton, {}, page->mapFrom(table, table->penRect(first, key).center()));
    MetadataFixCellEditor* editor = table->editor(first, key);
    ASSERT_TRUE(editor);
    editor->lineEdit()->selectAll();
    QTest::keyClicks(editor->lineEdit(), title);
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(table->cell(first, key)->valueLines().last().text, title);

    // Ink bands (lines of text) and the rightmost ink (left of the pen, where it shows), as painted.
    struct Ink {
        int lines = 0;
        int right = -1;
    };
    const auto ink = [&](bool leftOfPen) {
        QApplication::processEvents();
        const QRect cell(page->mapFrom(table, table->cellRect(first, key).topLeft()), table->cellRect(first, key).size());
        const int penLeft = leftOfPen ? page->mapFrom(table, table->penRect(first, key).topLeft()).x() - cell.left() : cell.width();
        const QImage shot = page->grab(cell).toImage();
        const QColor ground = shot.pixelColor(shot.width() - 2, 1);
        Ink out;
        bool inLine = false;
        for (int y = 0; y < shot.height(); ++y) {
            bool any = false;
            for (int x = 0; x < std::min(penLeft, shot.width()); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 150) {
                    any = true;
                    out.right = std::max(out.right, x);
                }
            }
            out.lines += any && !inLine;
            inLine = any;
        }
        return out;
    };
    hover(page, QPoint(2, 2));
    const Ink still = ink(false);
    ASSERT_GE(still.lines, 1);
    ASSERT_GT(still.right, int((fits - 2) * advance)) << "un-hovered, the title shows whole on its line";
    hover(page, centre());
    ASSERT_TRUE(table->hoveredCell());
    const Ink hovered = ink(true);
    EXPECT_EQ(hovered.lines, still.lines) << "no line more than the row was measured with";
    EXPECT_GT(hovered.right, int((fitsBesidePen - 3) * advance)) << "the line runs on to the pen, ending in the ellipsis";
}

// A file write embeds the folder's cover into an MP3 that has none, so that row's embed cell says
// so; a FLAC row (the library index only) says nothing, nor any row while writes are off. The
// written file then holds the picture (mutagen).
TEST_F(MetadataFixRepairTableTest, TheEmbedCellSaysWhatTheFileWriteEmbeds)
{
    settings.setBool(MetadataFixNavigatorState::allowWritingTagsToFilesKey, true);
    settings.setBool(MetadataFixNavigatorState::preflightWriteDefaultKey, true);
    QImage cover(64, 64, QImage::Format_RGB32);
    cover.fill(Qt::darkCyan);
    ASSERT_TRUE(cover.save(media.filePath(u"cover.jpg"_qs)));
    const Analysed analysed = openAnalysedWindow([](QList<test::AudioFileSpec>& files) { files.last().name = u"8.flac"_qs; });
    ASSERT_TRUE(analysed.window);
    MetadataFixNavigatorWindow* window = analysed.window;
    const qint64 mp3 = trackIdOf(u"1.mp3"_qs);
    const qint64 flac = trackIdOf(u"8.flac"_qs);
    const QString key = u"embedSiblingCoverArt"_qs;
    using Cell = MetadataFixFacetComparisonCell;
    const auto lines = [&](qint64 trackId) {
        MetadataFixRepairSectionTrackBlock* block = window->view()->suggestedFixes()->sectionBlock(analysed.section.id);
        const Cell* cell = block && block->table() ? block->table()->cell(trackId, key) : nullptr;
        return cell ? cell->valueLines() : QList<Cell::Line>{};
    };
    const QList<Cell::Line> embeds{{Cell::dash, Tone::red}, {Cell::folderCoverOnWrite, Tone::green}};
    const QList<Cell::Line> nothing{{Cell::dash, Tone::primary}};
    EXPECT_EQ(lines(mp3), embeds);
    EXPECT_EQ(lines(flac), nothing);

    // Writes turned off in Settings: the rows are built again and no row embeds anything.
    settings.setBool(MetadataFixNavigatorState::allowWritingTagsToFilesKey, false);
    ASSERT_TRUE(test::spinUntil([&] { return lines(mp3) == nothing; }, 10000));
    EXPECT_NE(window->view()->suggestedFixes()->sectionBlock(analysed.section.id), analysed.block);
    settings.setBool(MetadataFixNavigatorState::allowWritingTagsToFilesKey, true);
    ASSERT_TRUE(test::spinUntil([&] { return lines(mp3) == embeds; }));

    const QString mp3Path = sqlite(u"SELECT path FROM tracks WHERE id = %1"_qs.arg(mp3));
    const QString pictures = u"print(len(mutagen.id3.ID3(f).getall('APIC')))"_qs;
    ASSERT_EQ(mutagen(pictures, mp3Path), u"0"_qs);
    ASSERT_TRUE(fixRow(window, analysed.section.id, mp3));
    EXPECT_EQ(mutagen(pictures, mp3Path), u"1"_qs) << "the cell said the write embeds the folder's cover";
}

// A value typed into the live table wins over the suggestion: the row shows it, and after its Fix
// sqlite3 reads it as the artist, the canonical artist and the first of the artists, and mutagen in
// the file; Analyze with the low-risk fixes applied and a Re-scan of the folders keep it.
TEST_F(MetadataFixRepairTableTest, ATypedArtistIsTheAfterAndStaysThroughAnalyzeLowRiskAndRescan)
{
    settings.setBool(MetadataFixNavigatorState::allowWritingTagsToFilesKey, true);
    settings.setBool(MetadataFixNavigatorState::preflightWriteDefaultKey, true);
    const Analysed analysed = openAnalysedWindow([](QList<test::AudioFileSpec>& files) {
        files.first().outputArguments = {u"-metadata"_qs, u"title=Loose - Track 01"_qs, u"-metadata"_qs,
                                         u"album=Record (Deluxe Edition) [FLAC]"_qs, u"-metadata"_qs, u"track=1"_qs};
    });
    ASSERT_TRUE(analysed.window);
    MetadataFixNavigatorWindow* window = analysed.window;
    const qint64 typed = trackIdOf(u"1.mp3"_qs);
    QString sectionId;
    for (const RepairFixSectionModel& section : window->state().cachedRepairSections())
        for (const RepairDisplayRow& row : section.rows)
            if (row.trackId == typed)
                sectionId = section.id;
    ASSERT_FALSE(sectionId.isEmpty()) << "the stem suggests an artist for the track";
    MetadataFixRepairSectionTrackBlock* block = nullptr;
    // Sections are built as they scroll into view.
    QScrollBar* bar = window->view()->verticalScrollBar();
    ASSERT_TRUE(test::spinUntil([&] {
        if ((block = window->view()->suggestedFixes()->sectionBlock(sectionId)))
            return true;
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 100);
        return false;
    }, 10000));
    MetadataFixRepairTrackTable* table = block->table();
    ASSERT_TRUE(table && table->cell(typed, u"artist"_qs));
    const QString key = u"artist"_qs;
    MetadataFixRepairTablePage* page = table->pages().first();
    table->scrollArea()->horizontalScrollBar()->setValue(table->cellRect(typed, key).left() - 300);
    hover(page, page->mapFrom(table, table->cellRect(typed, key).center()));
    QTest::mouseClick(page, Qt::LeftButton, {}, page->mapFrom(table, table->penRect(typed, key).center()));
    MetadataFixCellEditor* editor = table->editor(typed, key);
    ASSERT_TRUE(editor);
    editor->lineEdit()->selectAll();
    QTest::keyClicks(editor->lineEdit(), u"Loose Cannon"_qs);
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(table->cell(typed, key)->valueLines().last(), (MetadataFixFacetComparisonCell::Line{u"Loose Cannon"_qs, Tone::blue}));
    ASSERT_TRUE(fixRow(window, sectionId, typed));

    const QString stored = u"SELECT artist || '|' || json_extract(canonical_tags, '$.artist') || '|' || "
                           "json_extract(canonical_tags, '$.artists[0]') FROM tracks WHERE id = %1"_qs.arg(typed);
    const QString loose = u"Loose Cannon|Loose Cannon|Loose Cannon"_qs;
    EXPECT_EQ(sqlite(stored), loose);
    const QString path = sqlite(u"SELECT path FROM tracks WHERE id = %1"_qs.arg(typed));
    EXPECT_EQ(mutagen(u"print(mutagen.File(f, easy=True)['artist'][0])"_qs, path), u"Loose Cannon"_qs);

    // Analyze again, then every low-risk fix applied: the typed artist stays.
    LibraryModel& library = app->library();
    QTest::mouseClick(window->view()->analyzeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !library.metadataScanning() && !window->state().repairPrefetchInFlight(); }));
    library.applyAllLowRiskMetadataFixes(true);
    ASSERT_TRUE(test::spinUntil([&] {
        return !library.metadataLowRiskApplyRunning() && !library.metadataQuietPatchRescanRunning() && !library.metadataScanning();
    }));
    EXPECT_EQ(sqlite(stored), loose);
    // Settings' "Re-scan all folders".
    ASSERT_TRUE(rescan());
    EXPECT_EQ(sqlite(stored), loose);
}

// A year typed into a row, then its Fix: the user's year is kept. The quiet rescan proposes no year
// for the album (the model's findings, which Metadata Review lists too), the row offers no year
// back, and every low-risk fix applied after leaves it (sqlite3).
TEST_F(MetadataFixRepairTableTest, ATypedYearDrawsNoFindingToTakeItBack)
{
    // One album of 1994; the first track's genre is an alias, so its row is offered.
    const Analysed analysed = openAnalysedWindow([](QList<test::AudioFileSpec>& files) {
        for (qsizetype i = 0; i < files.size(); ++i)
            files[i].outputArguments = {u"-metadata"_qs, u"title=Song %1"_qs.arg(i + 1), u"-metadata"_qs, u"artist=Band"_qs,
                                        u"-metadata"_qs, u"album=Record"_qs, u"-metadata"_qs, u"track=%1"_qs.arg(i + 1),
                                        u"-metadata"_qs, u"date=1994"_qs, u"-metadata"_qs,
                                        i == 0 ? u"genre=Electronica"_qs : u"genre=Electronic"_qs};
    });
    ASSERT_TRUE(analysed.window);
    MetadataFixNavigatorWindow* window = analysed.window;
    MetadataFixRepairTrackTable* table = analysed.block->table();
    const qint64 first = analysed.section.rows[0].trackId;
    MetadataFixRepairTablePage* page = table->pages().first();
    table->scrollArea()->horizontalScrollBar()->setValue(table->cellRect(first, u"year"_qs).left() - 300);
    hover(page, page->mapFrom(table, table->cellRect(first, u"year"_qs).center()));
    QTest::mouseClick(page, Qt::LeftButton, {}, page->mapFrom(table, table->penRect(first, u"year"_qs).center()));
    MetadataFixCellEditor* editor = table->editor(first, u"year"_qs);
    ASSERT_TRUE(editor);
    editor->lineEdit()->selectAll();
    QTest::keyClicks(editor->lineEdit(), u"2018"_qs);
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(fixRow(window, analysed.section.id, first));
    const QString year = u"SELECT year FROM tracks WHERE id = %1"_qs.arg(first);
    EXPECT_EQ(sqlite(year), u"2018"_qs);
    EXPECT_TRUE(sqlite(u"SELECT source FROM metadata_patch_audit WHERE track_id = %1"_qs.arg(first)).endsWith(u"|typed=year"_qs))
        << sqlite(u"SELECT source FROM metadata_patch_audit"_qs).toStdString();

    LibraryModel& library = app->library();
    for (const MetadataFinding& finding : library.metadataFindings()) {
        EXPECT_NE(finding.kind, MetadataFindingKind::inconsistentYearInAlbum) << finding.detail.toStdString();
        for (const MetadataPatchItem& item : finding.suggestedPatches)
            EXPECT_FALSE(item.trackId == first && item.patch.year) << finding.summary.toStdString();
    }
    for (const RepairFixSectionModel& section : window->state().cachedRepairSections())
        for (const RepairDisplayRow& row : section.rows)
            EXPECT_FALSE(row.trackId == first && row.mergedPatch.patch.year && *row.mergedPatch.patch.year != 2018);
    library.applyAllLowRiskMetadataFixes(true);
    ASSERT_TRUE(test::spinUntil([&] {
        return !library.metadataLowRiskApplyRunning() && !library.metadataQuietPatchRescanRunning() && !library.metadataScanning();
    }));
    EXPECT_EQ(sqlite(year), u"2018"_qs);
}

// A wheel turned down over a table's side scroll bar scrolls the page, never the table sideways.
TEST_F(MetadataFixRepairTableTest, AVerticalWheelOverATableScrollsThePageNotTheTable)
{
    const Analysed analysed = openAnalysedWindow();
    ASSERT_TRUE(analysed.window);
    MetadataFixNavigatorView* view = analysed.window->view();
    MetadataFixRepairTrackTable* table = analysed.block->table();
    QScrollBar* sideways = table->scrollArea()->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0) << "the table is wider than the window";
    view->verticalScrollBar()->setValue(0);
    view->ensureWidgetVisible(sideways, 0, 0);
    const int page = view->verticalScrollBar()->value();
    ASSERT_LT(page, view->verticalScrollBar()->maximum());
    const auto wheel = [](QWidget* target, QPoint delta) {
        const QPointF at = QPointF(target->rect().center());
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    for (QWidget* under : {static_cast<QWidget*>(sideways), table->scrollArea()->viewport()})
        wheel(under, QPoint(0, -120));
    EXPECT_EQ(sideways->value(), 0);
    EXPECT_GT(view->verticalScrollBar()->value(), page);
    wheel(table->scrollArea()->viewport(), QPoint(-120, 0));
    EXPECT_GT(sideways->value(), 0) << "a sideways wheel still scrolls the table";
}

// The planted faults of tools/make-fix-loop-library.py (a year outlier, an "Artist - Title" stem, a
// BPM in a title, a genre spelling, a duplicate track number, an "A & B" billed in the title), each
// section fixed with "Fix section" and file writes on: sqlite3 and mutagen read the same fixed
// values, Settings' Re-scan keeps them, and Analyze then proposes nothing. The duplicate number is
// shown without a fix: only the file name names another, and a file name never outranks a tag.
TEST_F(MetadataFixRepairTableTest, FixSectionWithWritesFixesThePlantedFaultsForGood)
{
    settings.setBool(MetadataFixNavigatorState::allowWritingTagsToFilesKey, true);
    settings.setBool(MetadataFixNavigatorState::preflightWriteDefaultKey, true);
    QProcess make;
    make.start(u"/usr/bin/python3"_qs, {QStringLiteral(KAVRO_SOURCE_DIR "/tools/make-fix-loop-library.py"), media.path()});
    ASSERT_TRUE(make.waitForFinished(30000) && make.exitCode() == 0) << make.readAllStandardError().toStdString();
    const QString faults = media.filePath(u"Faults"_qs);
    MetadataFixNavigatorWindow* window = indexAndAnalyze(faults);
    ASSERT_TRUE(window);
    LibraryModel& library = app->library();
    MetadataFixNavigatorView* view = window->view();
    const auto idle = [&] {
        return !window->state().sequentialFixRunning() && !library.metadataSequentialSuggestedFixRunning()
            && !library.metadataQuietPatchRescanRunning() && !library.metadataScanning() && !window->state().repairPrefetchInFlight();
    };
    ASSERT_TRUE(test::spinUntil([&] { return !window->state().cachedRepairSections().isEmpty(); }, 10000));
    // Each section in turn, as long as one offers a fix (a fix may leave a later section with less to do).
    // A fixed section stays listed, its rows marked applied, until the next Analyze.
    const auto unfixed = [&]() -> std::optional<RepairFixSectionModel> {
        for (const RepairFixSectionModel& section : window->state().cachedRepairSections())
            for (const RepairDisplayRow& row : section.rows)
                if (!row.mergedPatch.materiallyEmpty() && !library.metadataPatchApplySucceededTrackIds().contains(row.trackId))
                    return section;
        return std::nullopt;
    };
    for (int round = 0; round < 12 && unfixed(); ++round) {
        const RepairFixSectionModel section = *unfixed();
        MetadataFixRepairSectionTrackBlock* block = nullptr;
        view->ensureWidgetVisible(view->suggestedFixes(), 0, 0);
        ASSERT_TRUE(test::spinUntil([&] { return (block = view->suggestedFixes()->sectionBlock(section.id)) != nullptr; }, 10000));
        view->ensureWidgetVisible(block->fixSectionButton(), 0, 0);
        ASSERT_TRUE(test::spinUntil([&] { return block->fixSectionButton()->isEnabled(); }, 10000)) << section.title.toStdString();
        const QString audits = sqlite(u"SELECT COUNT(*) FROM metadata_patch_audit"_qs);
        // The rescan that follows a fix starts after the fix ends: the round is over once one has ended.
        int rescansEnded = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&library, &LibraryModel::metadataQuietPatchRescanRunningChanged, window, [&] {
                rescansEnded += library.metadataQuietPatchRescanRunning() ? 0 : 1;
            });
        QTest::mouseClick(block->fixSectionButton(), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return window->preflightSheet() && window->preflightSheet()->isVisible(); }));
        ASSERT_TRUE(window->preflightSheet()->writeToggle()->isChecked());
        QTest::keyClick(window->preflightSheet(), Qt::Key_Return);
        // Done once its batch is in, every write it owed is crossed off and the window has settled.
        ASSERT_TRUE(test::spinUntil([&] {
            return idle() && rescansEnded > 0 && sqlite(u"SELECT COUNT(*) FROM metadata_patch_audit"_qs) != audits
                && sqlite(u"SELECT COUNT(*) FROM metadata_file_write_journal"_qs) == u"0"_qs;
        }, 20000)) << section.title.toStdString();
        QObject::disconnect(counting);
    }
    ASSERT_FALSE(unfixed());

    // sqlite3 and mutagen agree on every file, and the planted values are gone.
    const QString columns = u"SELECT path, title, artist, album, IFNULL(year, ''), IFNULL(track_number, ''), genre FROM tracks ORDER BY path"_qs;
    const QString stored = sqlite(columns);
    QStringList fromFiles;
    for (const QString& row : stored.split(u'\n')) {
        const QString path = row.section(u'|', 0, 0);
        fromFiles.append(path + u"|"_qs
                         + mutagen(u"e = mutagen.File(f, easy=True); g = lambda k: e.get(k, [''])[0]; "
                                   "print('|'.join([g('title'), g('artist'), g('album'), g('date')[:4], g('tracknumber').split('/')[0], g('genre')]))"_qs,
                                   path));
    }
    EXPECT_EQ(fromFiles.join(u'\n'), stored);
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks WHERE year = 2091 OR title LIKE '%BPM%' OR title LIKE '% - %' OR genre <> TRIM(genre)"_qs),
              u"0"_qs);
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) - COUNT(DISTINCT track_number) FROM tracks WHERE path LIKE '%/2014 - Circuits/%'"_qs), u"1"_qs);

    // Settings' "Re-scan all folders" keeps every fixed value, and Analyze proposes nothing.
    ASSERT_TRUE(rescan());
    EXPECT_EQ(sqlite(columns), stored);
    ASSERT_TRUE(analyze(window));
    for (const MetadataFinding& finding : library.metadataFindings())
        EXPECT_TRUE(finding.suggestedPatches.isEmpty()) << finding.summary.toStdString() << ": " << finding.detail.toStdString();
    EXPECT_TRUE(window->state().cachedRepairSections().isEmpty());
}

// A screen reader may hold a row's interfaces while the section it reads is rebuilt (a Fix that
// lands, a toggle pressed through its own action): the widgets stay until control is back in the
// event loop, and then they and their interfaces are freed. (That the bridge hears of it needs a
// live bridge: tools/check-fix-metadata.sh walks the tree over AT-SPI while sections rebuild.)
TEST_F(MetadataFixRepairTableTest, ARebuiltSectionOutlivesTheAccessibilityCallThatRebuiltIt)
{
    const Analysed analysed = openAnalysedWindow();
    ASSERT_TRUE(analysed.window);
    QPointer<MetadataFixRepairSectionTrackBlock> block(analysed.block);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(block->table()->pages().first());
    ASSERT_TRUE(grid && grid->child(0));
    QAccessibleInterface* fix = grid->child(0)->child(grid->child(0)->childCount() - 1);
    const QAccessible::Id fixId = QAccessible::uniqueId(fix);
    const QString name = fix->text(QAccessible::Name);

    analysed.window->state().toggleRepairSectionCollapsed(analysed.section.id);
    // Still inside the call that rebuilt the section: what the reader holds answers as before.
    ASSERT_TRUE(block);
    EXPECT_EQ(QAccessible::accessibleInterface(fixId), fix);
    EXPECT_EQ(fix->text(QAccessible::Name), name);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(block);
    EXPECT_FALSE(QAccessible::accessibleInterface(fixId)) << "the rows' interfaces go with their table";
}

// A row's thumbnail is of the album the browse surfaces file its track under (here under its album
// artist), as the repository answers it, read with the landing's tracks rather than as each row paints.
TEST_F(MetadataFixRepairTableTest, TheThumbnailsShowTheBrowseAlbumTheLandingRead)
{
    const Analysed analysed = openAnalysedWindow([](QList<test::AudioFileSpec>& files) {
        for (test::AudioFileSpec& file : files)
            file.outputArguments << u"-metadata"_qs << u"album_artist=Headliners"_qs;
    });
    ASSERT_TRUE(analysed.window);
    const MetadataFixNavigatorState& state = analysed.window->state();
    const QHash<qint64, ArtworkKey> browse = app->library().repository()->artworkBrowseAlbumIdentityByTrackId(state.repairPrefetchTracks().keys());
    ASSERT_EQ(browse.size(), 8);
    EXPECT_EQ(state.repairPrefetchBrowseIdentities(), browse);

    analysed.block->grab();
    const QList<TrackArtworkThumb*> thumbs = analysed.block->findChildren<TrackArtworkThumb*>();
    ASSERT_FALSE(thumbs.isEmpty());
    for (const TrackArtworkThumb* thumb : thumbs) {
        ASSERT_TRUE(thumb->inputs().artworkAlbumForCache);
        EXPECT_EQ(thumb->inputs().artworkAlbumForCache->albumKey, browse.value(thumb->inputs().track.id).storageKey());
        EXPECT_EQ(thumb->inputs().artworkAlbumForCache->artist, browse.value(thumb->inputs().track.id).artist);
    }
}

// A list longer than the window: after an Analyze its section blocks land a turn at a time, so a
// key reaches the view between them; paging down the live view then shows every section with no
// empty slot on screen, in album order, each table with its rows in track order.
TEST_F(MetadataFixRepairTableTest, SectionsLandInOrderAndTheViewTakesKeysWhileTheyLand)
{
    constexpr int albums = 10;
    QList<test::AudioFileSpec> files;
    for (int album = 1; album <= albums; ++album)
        for (int track = 1; track <= 2; ++track)
            files.append({u"%1-%2.mp3"_qs.arg(album, 2, 10, QLatin1Char('0')).arg(track), u"sine=frequency=440:duration=0.3"_qs,
                          {u"-metadata"_qs, u"title=Song %1"_qs.arg(track), u"-metadata"_qs, u"artist=Band"_qs, u"-metadata"_qs,
                           u"album=Record %1 (Deluxe Edition) [FLAC]"_qs.arg(album, 2, 10, QLatin1Char('0')), u"-metadata"_qs,
                           u"track=%1"_qs.arg(track)}});
    test::makeAudioFiles(QDir(media.path()), files);
    MetadataFixNavigatorWindow* window = indexAndAnalyze(media.path());
    ASSERT_TRUE(window);
    MetadataFixNavigatorState& state = window->state();
    ASSERT_EQ(state.cachedRepairSections().size(), albums);
    MetadataFixNavigatorView* view = window->view();
    MetadataFixSuggestedFixesView* fixes = view->suggestedFixes();
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(fixes->mapTo(view->widget(), QPoint(0, 0)).y());
    ASSERT_TRUE(test::spinUntil([&] { return fixes->builtSectionCount() > 0; }));

    // No empty slot in the viewport: the built blocks, in order, cover it.
    const auto screenFilled = [&] {
        QList<QRect> shown;
        QWidget* column = nullptr;
        for (const RepairFixSectionModel& section : state.cachedRepairSections())
            if (MetadataFixRepairSectionTrackBlock* block = fixes->sectionBlock(section.id)) {
                shown.append(block->geometry());
                column = block->parentWidget();
            }
        if (!column)
            return false;
        std::sort(shown.begin(), shown.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        const QRect seen = QRect(column->mapFrom(view->viewport(), QPoint(0, 0)), view->viewport()->size()) & column->rect();
        if (seen.isEmpty())
            return true;
        int reached = seen.top();
        for (const QRect& block : std::as_const(shown)) {
            if (block.bottom() < reached)
                continue;
            if (block.top() > reached + 20) // the spacing between sections
                return false;
            reached = block.bottom() + 1;
        }
        return reached > seen.bottom() || reached >= column->height() - 1;
    };
    // What the window's loop delivers, in order, from the next landing on: each block shown, and
    // a Down key posted as the first one shows, as a key the user presses then would queue.
    struct Log final : QObject {
        QStringList entries;
        bool landed = false;
        bool keyPosted = false;
        QWidget* view = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (!landed)
                return false;
            if (event->type() == QEvent::Show)
                if (auto* block = qobject_cast<MetadataFixRepairSectionTrackBlock*>(watched)) {
                    entries.append(block->section().id);
                    if (!keyPosted) {
                        keyPosted = true;
                        QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
                    }
                }
            if (watched == view && event->type() == QEvent::KeyPress)
                entries.append(u"key"_qs);
            return false;
        }
    } log;
    log.view = view;
    QMetaObject::Connection landing =
        QObject::connect(&state, &MetadataFixNavigatorState::repairSectionsChanged, &log, [&] { log.landed = true; });
    qApp->installEventFilter(&log);
    // At the page's head while the second Analyze runs (the page stays where it is through a run),
    // then over the list, as the user would be when the sections land.
    bar->setValue(0);
    ASSERT_TRUE(analyze(window));
    bar->setValue(fixes->mapTo(view->widget(), QPoint(0, 0)).y());
    const int before = bar->value();
    ASSERT_TRUE(test::spinUntil([&] { return log.entries.contains(u"key"_qs) && screenFilled(); }, 20000))
        << log.entries.join(u' ').toStdString();
    qApp->removeEventFilter(&log);
    QObject::disconnect(landing);
    EXPECT_GT(bar->value(), before) << "the key scrolled the view";
    EXPECT_GE(log.entries.indexOf(u"key"_qs), 1) << log.entries.join(u' ').toStdString();
    EXPECT_LT(log.entries.indexOf(u"key"_qs), log.entries.size() - 1)
        << "no block landed after the key: " << log.entries.join(u' ').toStdString();

    // Page down to the end, each screen filled before the next key.
    QHash<QString, QList<int>> rowsSeen; // a section's title: its tracks' row indexes, in track order
    for (int page = 0; page < 40; ++page) {
        ASSERT_TRUE(test::spinUntil(screenFilled, 20000)) << "page " << page;
        for (const RepairFixSectionModel& section : state.cachedRepairSections())
            if (MetadataFixRepairSectionTrackBlock* block = fixes->sectionBlock(section.id)) {
                QList<int>& rows = rowsSeen[section.title];
                rows.clear();
                const QString album = section.title.mid(7, 2);
                for (int track = 1; track <= 2; ++track)
                    rows.append(block->table() ? block->table()->rowIndex(trackIdOf(u"%1-%2.mp3"_qs.arg(album).arg(track))) : -1);
            }
        if (bar->value() == bar->maximum())
            break;
        QTest::keyClick(view, Qt::Key_PageDown);
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    QStringList expected;
    for (int album = 1; album <= albums; ++album)
        expected.append(u"Record %1 (Deluxe Edition) [FLAC]"_qs.arg(album, 2, 10, QLatin1Char('0')));
    QMap<int, QString> titlesDown;
    for (const RepairFixSectionModel& section : state.cachedRepairSections())
        if (MetadataFixRepairSectionTrackBlock* block = fixes->sectionBlock(section.id))
            titlesDown.insert(block->y(), section.title);
    EXPECT_EQ(titlesDown.values(), expected);
    for (const QString& title : std::as_const(expected))
        EXPECT_EQ(rowsSeen.value(title), QList<int>({0, 1})) << title.toStdString();
}

// The metadata windows open wholly on the screen, whatever their default size (offscreen: 800x600).
TEST_F(MetadataFixRepairTableTest, TheMetadataWindowsOpenWhollyOnTheScreen)
{
    model.reset();
    app = std::make_unique<KavroApp>(output, Scheduler::main());
    app->library().bootstrapCore();
    for (const QString& identifier : {u"fixMetadata"_qs, u"metadataReview"_qs}) {
        QWidget* window = app->openWindow(identifier);
        ASSERT_TRUE(window) << identifier.toStdString();
        ASSERT_TRUE(window->screen());
        const QRect area = window->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(window->geometry())) << identifier.toStdString() << " at " << window->geometry().x() << ","
                                                       << window->geometry().y() << " " << window->width() << "x"
                                                       << window->height() << " on " << area.width() << "x" << area.height();
    }
}

} // namespace
