// The tag editor sheet the main window presents after "Edit Track Metadata…": keystrokes on its
// fields, suggestions 200 ms after typing on the manual scheduler, Escape and the discard question,
// and a failed save that keeps what was typed. The texts of its analysis panel and file facts.
#include "KavroApp/MetadataTools/TrackMetadataEditorView.h"
#include "KavroApp/MetadataTools/TrackMetadataFieldEditors.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/AlbumDetail/AlbumDetailView.h"
#include "KavroApp/PlaylistDetail/PlaylistDetailView.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/SongsListView.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "KavroApp/TrackList/TrackContextMenu.h"
#include "KavroApp/TrackList/TrackListView.h"
#include "KavroApp/LibraryWindowTest.h"
#include "KavroApp/DisabledLookProbe.h"
#include "KavroApp/ElidedLineChecks.h"
#include "tests/KavroApp/PixelReads.h"
#include "KavroApp/Support/DialogChrome.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Indexing/LibraryIndexer.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Tags/AudioMetadataReader.h"
#include "Playback/AudioFixtures.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QFocusEvent>
#include <QTest>
#include <QToolButton>

using namespace kavro;

namespace metadata_editor_sheet_tests {

class Sources final : public RootModelSources {
public:
    LibraryNavigation::Section sidebarSelection() const override { return LibraryNavigation::Section::home; }
    QString browseStatusLine() const override { return {}; }
    LanHub lanHub() const override { return {}; }
    std::optional<QString> selectedDeviceLibraryDeviceId() const override { return std::nullopt; }
    void selectSection(LibraryNavigation::Section) override {}
};

class MetadataEditorSheetTest : public test::LibraryWindowTest {
protected:
    void SetUp() override
    {
        LibraryWindowTest::SetUp();
        for (const char* artist : {"Alpha", "Alpha Beta", "50% Off", "50 Cent", "A_Z", "ABZ"})
            artistTrackIds.append(seedArtistTrack(QString::fromUtf8(artist)));
        model->db()->dbWriter->write([](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        model->repository()->invalidateBrowseForeignKeyCoverageCache();
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.resize(1131, 720);
        root = new RootView(*environment, system, sources, settings);
        window.setCentralWidget(root);
        window.show();
    }
    void TearDown() override
    {
        window.close();
        delete root;
        root = nullptr;
        LibraryWindowTest::TearDown();
    }
    qint64 seedArtistTrack(const QString& artist)
    {
        qint64 id = 0;
        model->db()->dbWriter->write([&](Connection& db) {
            TrackRecord track;
            track.path = u"/m/%1.mp3"_qs.arg(artist);
            track.title = u"Song by "_qs + artist;
            track.artist = artist;
            track.album = u"Record"_qs;
            track.trackNumber = 1;
            track.durationSeconds = 61.4;
            track.libraryFolderId = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
            track.insert(db);
            id = *track.id;
        });
        return id;
    }
    // "Edit Track Metadata…" from a row's menu, as the track lists build it; the sheet that opens.
    TrackMetadataEditorView* openFromMenu(qint64 trackId)
    {
        TrackContextMenu::Inputs inputs;
        inputs.track = model->repository()->fetchTrack(trackId);
        const QList<TrackListMenuItem> items = TrackContextMenu::items(*model, engine.get(), inputs);
        const TrackListMenuItem* edit = TrackListMenuItem::find(items, {u"Edit Track Metadata\u2026"_qs});
        EXPECT_TRUE(edit && edit->enabled);
        edit->action();
        TrackMetadataEditorView* sheet = root->metadataEditorSheet();
        EXPECT_TRUE(sheet && QTest::qWaitForWindowExposed(sheet));
        EXPECT_FALSE(sheet && DialogChrome::framedByWindowManager(*sheet)) << "a card, not a framed window";
        return sheet;
    }
    void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        QTest::qWaitFor([&] { return field->hasFocus(); }, 2000);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // The list after the 200 ms wait: the scheduler at the wait's end, then the query on its worker.
    QStringList suggestionsAfterWait(TrackMetadataEditorView& sheet)
    {
        scheduler.advance(0.19);
        QCoreApplication::processEvents();
        EXPECT_TRUE(sheet.suggestionCoordinator().suggestions().isEmpty()) << "shown before 200 ms";
        scheduler.advance(0.02);
        QTest::qWaitFor([&] { return sheet.suggestionCoordinator().isShowing(); }, 2000);
        return sheet.suggestionCoordinator().suggestions();
    }

    QList<qint64> artistTrackIds;
    SystemPlaybackIntegration system;
    Sources sources;
    QMainWindow window;
    RootView* root = nullptr;
};

TEST_F(MetadataEditorSheetTest, FieldsRefuseWhatTheirRulesRefuseAndSuggestLibraryValuesAfterAPause)
{
    TrackMetadataEditorView* sheet = openFromMenu(artistTrackIds[0]);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->titleLabel()->text(), u"Edit Track Metadata"_qs);
    EXPECT_TRUE(sheet->isModal());
    EXPECT_FALSE(sheet->footer()->isVisible()); // nothing changed yet

    QLineEdit* trackNumber = sheet->field(u"Track #"_qs);
    ASSERT_TRUE(trackNumber);
    typeInto(trackNumber, u"12a"_qs);
    EXPECT_EQ(trackNumber->text(), u"12"_qs);
    QTest::keyClicks(trackNumber, u"34"_qs);
    EXPECT_EQ(trackNumber->text(), u"123"_qs); // the fourth digit is refused
    EXPECT_EQ(sheet->controller().currentDraft()->trackNumberText, u"123"_qs);
    EXPECT_TRUE(sheet->footer()->isVisible());

    QLineEdit* year = sheet->field(u"Year"_qs);
    typeInto(year, u"2O24"_qs);
    EXPECT_EQ(year->text(), u"224"_qs);
    EXPECT_EQ(sheet->saveButton()->toolTip(), u"Year must be a four-digit year between 1000 and 2099."_qs);
    EXPECT_FALSE(sheet->saveButton()->isEnabled());

    // The typed value itself is left out, whatever its case; "%" and "_" are letters, not wildcards.
    QLineEdit* artist = sheet->field(u"Artist"_qs);
    typeInto(artist, u"alpha"_qs);
    EXPECT_EQ(suggestionsAfterWait(*sheet), QStringList{u"Alpha Beta"_qs});
    ASSERT_EQ(sheet->suggestionOverlay()->rows().size(), 1);
    EXPECT_TRUE(sheet->suggestionOverlay()->isVisible());
    EXPECT_GE(sheet->suggestionOverlay()->width(), 160);
    typeInto(artist, u"50%"_qs);
    EXPECT_EQ(suggestionsAfterWait(*sheet), QStringList{u"50% Off"_qs});
    typeInto(artist, u"A_"_qs);
    EXPECT_EQ(suggestionsAfterWait(*sheet), QStringList{u"A_Z"_qs});
    QTest::mouseClick(sheet->suggestionOverlay()->rows().constFirst(), Qt::LeftButton);
    EXPECT_EQ(artist->text(), u"A_Z"_qs);
    EXPECT_EQ(sheet->controller().currentDraft()->artist, u"A_Z"_qs);
    EXPECT_TRUE(artist->hasFocus()); // the list never takes the focus
}

// The rest of a long list (a Songs row's editor at 100,000 rows reads it after opening) lands while
// the user types: the field keeps its focus, its text and the list it is about to suggest; only
// the pager moves on. Before, the landing rebuilt the form under the keys.
TEST_F(MetadataEditorSheetTest, TheRestOfTheListLandingLeavesTheFieldBeingTyped)
{
    TrackContextMenu::Inputs inputs;
    inputs.track = model->repository()->fetchTrack(artistTrackIds[1]);
    inputs.context.queueTracks = {model->repository()->fetchTrack(artistTrackIds[0]), inputs.track};
    const QList<TrackListMenuItem> items = TrackContextMenu::items(*model, engine.get(), inputs);
    const TrackListMenuItem* edit = TrackListMenuItem::find(items, {u"Edit Track Metadata\u2026"_qs});
    ASSERT_TRUE(edit);
    edit->action();
    TrackMetadataEditorView* sheet = root->metadataEditorSheet();
    ASSERT_TRUE(sheet && QTest::qWaitForWindowExposed(sheet));
    EXPECT_FALSE(sheet->nextButton()->isEnabled()); // the last of two

    const QPointer<QLineEdit> artist = sheet->field(u"Artist"_qs);
    ASSERT_TRUE(artist);
    typeInto(artist, u"alp"_qs);
    MetadataEditorSession longer = *model->metadataEditorSession();
    longer.tracks.append(model->repository()->fetchTrack(artistTrackIds[2]));
    model->setMetadataEditorSession(longer);

    ASSERT_EQ(root->metadataEditorSheet(), sheet);
    ASSERT_TRUE(artist) << "the form was built anew";
    EXPECT_EQ(sheet->field(u"Artist"_qs), artist.data());
    EXPECT_TRUE(artist->hasFocus());
    EXPECT_EQ(artist->text(), u"alp"_qs);
    EXPECT_TRUE(suggestionsAfterWait(*sheet).contains(u"Alpha Beta"_qs));
    EXPECT_TRUE(sheet->nextButton()->isEnabled());
}

// From the keys alone: Down and Up walk the suggestions (told through the field, which keeps the
// focus), Return takes the one chosen instead of the typed text, Escape closes the list only.
TEST_F(MetadataEditorSheetTest, TheKeysWalkAndTakeASuggestion)
{
    TrackMetadataEditorView* sheet = openFromMenu(artistTrackIds[0]);
    ASSERT_TRUE(sheet);
    QLineEdit* artist = sheet->field(u"Artist"_qs);
    typeInto(artist, u"alpha"_qs);
    ASSERT_EQ(suggestionsAfterWait(*sheet), QStringList{u"Alpha Beta"_qs});
    QPushButton* row = sheet->suggestionOverlay()->rows().constFirst();
    QTest::keyClick(artist, Qt::Key_Down);
    EXPECT_TRUE(row->isChecked());
    EXPECT_EQ(artist->accessibleDescription(), u"Suggestion 1 of 1: Alpha Beta"_qs);
    QTest::keyClick(artist, Qt::Key_Down); // stays on the last
    EXPECT_TRUE(row->isChecked());
    QTest::keyClick(artist, Qt::Key_Up); // back to the typed text
    EXPECT_FALSE(row->isChecked());
    EXPECT_TRUE(artist->accessibleDescription().isEmpty());
    EXPECT_EQ(artist->text(), u"alpha"_qs);

    QTest::keyClick(artist, Qt::Key_Down);
    QTest::keyClick(artist, Qt::Key_Return);
    EXPECT_EQ(artist->text(), u"Alpha Beta"_qs);
    EXPECT_EQ(sheet->controller().currentDraft()->artist, u"Alpha Beta"_qs);
    EXPECT_FALSE(sheet->suggestionOverlay()->isVisible());
    EXPECT_TRUE(sheet->isVisible()) << "the Return that took the suggestion also closed the sheet";
    EXPECT_TRUE(artist->hasFocus());

    typeInto(artist, u"50"_qs);
    ASSERT_FALSE(suggestionsAfterWait(*sheet).isEmpty());
    QTest::keyClick(artist, Qt::Key_Escape);
    EXPECT_FALSE(sheet->suggestionOverlay()->isVisible());
    EXPECT_TRUE(sheet->isVisible()) << "Escape on the list left the sheet";
    EXPECT_EQ(artist->text(), u"50"_qs);
}

// Each section tab is wide enough for its title in the checked tab's bold: none is cut.
TEST_F(MetadataEditorSheetTest, EverySectionTabFitsItsTitleWhenChecked)
{
    TrackMetadataEditorView* sheet = openFromMenu(artistTrackIds.first());
    ASSERT_TRUE(sheet);
    TrackMetadataFieldSectionPicker* picker = sheet->sectionPicker();
    QCoreApplication::processEvents();
    int shown = 0;
    for (QPushButton* tab : picker->findChildren<QPushButton*>()) {
        if (!tab->isVisible())
            continue;
        ++shown;
        tab->click();
        QCoreApplication::processEvents();
        QFont bold = tab->font();
        bold.setWeight(QFont::DemiBold);
        EXPECT_GE(tab->width(), QFontMetrics(bold).horizontalAdvance(tab->text()) + 24) << tab->text().toStdString();
    }
    EXPECT_GE(shown, 4);
}

// A screen reader meets the picker as a tab list named "Sections" whose buttons are tabs named by
// their titles, the shown one selected, and the section under it named by its tab (Return switches).
TEST_F(MetadataEditorSheetTest, TheSectionTabsAndTheSectionShownAreNamedForAScreenReader)
{
    TrackMetadataEditorView* sheet = openFromMenu(artistTrackIds.first());
    ASSERT_TRUE(sheet);
    TrackMetadataFieldSectionPicker* picker = sheet->sectionPicker();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(picker);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    EXPECT_EQ(list->text(QAccessible::Name), u"Sections"_qs);
    QList<QPushButton*> tabs;
    for (QPushButton* tab : picker->findChildren<QPushButton*>())
        if (tab->isVisible())
            tabs.append(tab);
    ASSERT_GE(tabs.size(), 4);
    for (QPushButton* tab : tabs) {
        tab->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tab, Qt::Key_Return);
        QCoreApplication::processEvents();
        for (QPushButton* other : tabs) {
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(other);
            EXPECT_EQ(read->role(), QAccessible::PageTab) << other->text().toStdString();
            EXPECT_EQ(read->text(QAccessible::Name), other->text());
            EXPECT_EQ(read->state().selected, other == tab) << other->text().toStdString() << " with " << tab->text().toStdString();
        }
        const QList<QWidget*> named = sheet->findChildren<QWidget*>();
        EXPECT_TRUE(std::any_of(named.begin(), named.end(), [&](QWidget* w) {
            return w != tab && w->isVisible() && w->accessibleName() == tab->text() && !qobject_cast<QAbstractButton*>(w);
        })) << "no section named " << tab->text().toStdString() << " shows";
    }
}

// The sheet opens with the keys on its first field (they were on Close); the section tabs are one
// Tab stop, on the shown tab, and the arrows and Ctrl+Tab switch the section from the tab or a field.
TEST_F(MetadataEditorSheetTest, TheSheetOpensOnItsFirstFieldAndTheSectionTabsAreOneStopTheKeysSwitch)
{
    TrackMetadataEditorView* sheet = openFromMenu(artistTrackIds.first());
    ASSERT_TRUE(sheet);
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    QLineEdit* title = sheet->field(u"Title"_qs);
    ASSERT_TRUE(title);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == title; }, 2000))
        << "opened with the keys on " << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "nothing");

    TrackMetadataFieldSectionPicker* picker = sheet->sectionPicker();
    QList<QPushButton*> tabs;
    for (MetadataEditorFieldSection section : sheet->controller().visibleFieldSections())
        tabs.append(picker->button(section));
    ASSERT_GE(tabs.size(), 4);
    const auto shown = [&] { return picker->button(sheet->controller().fieldSection()); };
    // Round the sheet once with Tab: the picker is met once, on the shown tab.
    QStringList pickerStops;
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (picker->isAncestorOf(focus))
            pickerStops.append(static_cast<QPushButton*>(focus)->text() + (focus == shown() ? u" (shown)"_qs : QString()));
        if (focus == sheet->field(u"Title"_qs))
            break;
    }
    EXPECT_EQ(pickerStops, QStringList{tabs[0]->text() + u" (shown)"_qs});

    struct Step {
        QWidget* (*from)(TrackMetadataEditorView*, QPushButton*);
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int shownAfter;
    };
    const auto onTab = [](TrackMetadataEditorView*, QPushButton* tab) -> QWidget* { return tab; };
    const auto inForm = [](TrackMetadataEditorView* s, QPushButton*) -> QWidget* {
        for (QLineEdit* field : s->form()->findChildren<QLineEdit*>())
            if (field->isVisible())
                return field;
        return nullptr;
    };
    const Step steps[] = {
        {onTab, Qt::Key_Left, {}, 0},
        {onTab, Qt::Key_Right, {}, 1},
        {onTab, Qt::Key_Down, {}, 2},
        {onTab, Qt::Key_Up, {}, 1},
        {inForm, Qt::Key_Tab, Qt::ControlModifier, 2},
        {inForm, Qt::Key_PageUp, Qt::ControlModifier, 1},
        {onTab, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {onTab, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, int(tabs.size()) - 1},
        {onTab, Qt::Key_PageDown, Qt::ControlModifier, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(QKeySequence(QKeyCombination(step.modifiers, step.key)).toString().toStdString());
        QWidget* from = step.from(sheet, shown());
        ASSERT_TRUE(from);
        from->setFocus(Qt::TabFocusReason);
        QTest::keyClick(from, step.key, step.modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(), tabs[step.shownAfter]) << qPrintable(shown()->text());
        EXPECT_EQ(QApplication::focusWidget(), tabs[step.shownAfter]);
        EXPECT_TRUE(tabs[step.shownAfter]->isChecked());
    }
}

// An empty field's hint is muted already, a selected value drawn on the selection: disabled, both
// must fade, or the field reads as one to type in.
TEST_F(MetadataEditorSheetTest, AFieldsHintAndSelectedValueFadeWhenDisabledInEitherScheme)
{
    TrackMetadataEditorView* sheet = openFromMenu(artistTrackIds[0]);
    ASSERT_TRUE(sheet);
    QLineEdit* subtitle = sheet->field(u"Subtitle"_qs);
    ASSERT_TRUE(subtitle && subtitle->isVisible());
    ASSERT_TRUE(subtitle->text().isEmpty());
    ASSERT_FALSE(subtitle->placeholderText().isEmpty());
    QLineEdit* artist = sheet->field(u"Artist"_qs);
    ASSERT_TRUE(artist && artist->isVisible());
    ASSERT_FALSE(artist->text().isEmpty());
    artist->selectAll();
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark})
        for (QLineEdit* field : {subtitle, artist}) {
            FixedColorSchemeSource source(scheme);
            ThemeController theme{settings, source};
            ThemeApplication::apply(&window, theme.tokens(), scheme);
            const test::EnabledAndDisabledLook look = test::enabledAndDisabledLook(*field);
            EXPECT_TRUE(look.fades()) << (scheme == ColorScheme::Dark ? "dark " : "light ") << field->accessibleName().toStdString()
                                      << ": " << look.enabledContrast << ":1 enabled, " << look.disabledContrast << ":1 disabled";
        }
}

TEST_F(MetadataEditorSheetTest, EscapeClosesTheListFirstAndAsksBeforeDroppingEdits)
{
    TrackMetadataEditorView* sheet = openFromMenu(artistTrackIds[0]);
    ASSERT_TRUE(sheet);
    QLineEdit* artist = sheet->field(u"Artist"_qs);
    typeInto(artist, u"alp"_qs);
    ASSERT_EQ(suggestionsAfterWait(*sheet), (QStringList{u"Alpha"_qs, u"Alpha Beta"_qs}));

    QTest::keyClick(artist, Qt::Key_Escape);
    EXPECT_FALSE(sheet->suggestionCoordinator().isShowing());
    EXPECT_FALSE(sheet->discardQuestion());
    EXPECT_TRUE(model->metadataEditorSession());

    // The keys coming back to the field with the window made active again, after a popup or from
    // the program open no list; the user coming to it by Tab or a click does.
    const std::pair<Qt::FocusReason, bool> arrivals[] = {{Qt::ActiveWindowFocusReason, false}, {Qt::PopupFocusReason, false},
                                                         {Qt::OtherFocusReason, false}, {Qt::TabFocusReason, true},
                                                         {Qt::MouseFocusReason, true}};
    for (const auto& [reason, opens] : arrivals) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(artist, &out);
        QFocusEvent in(QEvent::FocusIn, reason);
        QCoreApplication::sendEvent(artist, &in);
        scheduler.advance(0.25);
        if (opens) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->suggestionCoordinator().isShowing(); }, 2000)) << reason;
            QTest::keyClick(artist, Qt::Key_Escape);
        } else {
            EXPECT_FALSE(QTest::qWaitFor([&] { return sheet->suggestionCoordinator().isShowing(); }, 300)) << reason;
        }
        ASSERT_FALSE(sheet->suggestionCoordinator().isShowing());
        ASSERT_FALSE(sheet->discardQuestion());
    }

    QTest::keyClick(artist, Qt::Key_Escape);
    ASSERT_TRUE(sheet->discardQuestion());
    EXPECT_EQ(sheet->discardQuestion()->text(), u"Discard changes to 1 track?"_qs);
    QPushButton* keep = nullptr;
    QPushButton* discard = nullptr;
    for (QAbstractButton* button : sheet->discardQuestion()->buttons()) {
        if (button->text() == u"Keep Editing")
            keep = qobject_cast<QPushButton*>(button);
        if (button->text() == u"Discard")
            discard = qobject_cast<QPushButton*>(button);
    }
    ASSERT_TRUE(keep && discard);
    QTest::mouseClick(keep, Qt::LeftButton);
    EXPECT_TRUE(model->metadataEditorSession());
    EXPECT_EQ(sheet->controller().currentDraft()->artist, u"alp"_qs);

    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->discardQuestion() != nullptr; }, 2000));
    for (QAbstractButton* button : sheet->discardQuestion()->buttons())
        if (button->text() == u"Discard")
            QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(model->metadataEditorSession());
    EXPECT_TRUE(QTest::qWaitFor([&] { return root->metadataEditorSheet() == nullptr; }, 2000));
    EXPECT_EQ(sqlite(u"SELECT artist FROM tracks WHERE id = %1"_qs.arg(artistTrackIds[0])), u"Alpha"_qs);
}

// Return or Enter on the focused Cancel cancels (the sheet asks before dropping the edit) and saves
// nothing; the sheet's default, Save, acts on Return only while the focus is on no button.
TEST_F(MetadataEditorSheetTest, ReturnOnTheFocusedCancelCancelsAndSavesNothing)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        TrackMetadataEditorView* sheet = openFromMenu(artistTrackIds[2]);
        ASSERT_TRUE(sheet);
        typeInto(sheet->field(u"Title"_qs), u"Cancelled Edit"_qs);
        ASSERT_TRUE(sheet->saveButton()->isDefault());
        QPushButton* cancel = sheet->cancelButton();
        cancel->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cancel->hasFocus(); }, 2000));
        QTest::keyClick(cancel, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_NE(sheet->controller().saveButtonFeedback(), SaveButtonFeedback::saving) << "Save acted";
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->discardQuestion() != nullptr; }, 2000));
        for (QAbstractButton* button : sheet->discardQuestion()->buttons())
            if (button->text() == u"Discard")
                QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return root->metadataEditorSheet() == nullptr; }, 2000));
        scheduler.advance(1.0);
        QCoreApplication::processEvents();
        EXPECT_EQ(sqlite(u"SELECT title FROM tracks WHERE id = %1"_qs.arg(artistTrackIds[2])), u"Song by 50% Off"_qs);
        EXPECT_EQ(sqlite(u"SELECT count(*) FROM metadata_patch_audit"_qs), u"0"_qs);
    }
}

// Tab from the sheet's own controls into the scrolled form shows each control it lands on. With a
// field edited (the footer shows, the form scrolls to its end), Tab went from Close to "Replace cover
// art", scrolled above the sheet's top, and left it focused out of sight.
TEST_F(MetadataEditorSheetTest, TabScrollsTheFocusedControlIntoView)
{
    TrackMetadataEditorView* sheet = openFromMenu(artistTrackIds[3]);
    ASSERT_TRUE(sheet);
    sheet->resize(sheet->minimumSize());
    QScrollArea* scroll = nullptr;
    for (QScrollArea* area : sheet->findChildren<QScrollArea*>())
        if (area->widget() && area->widget()->isAncestorOf(sheet->field(u"Title"_qs)))
            scroll = area;
    ASSERT_TRUE(scroll);
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    QWidget* genre = sheet->field(u"Genre"_qs);
    genre->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(genre, u"x"_qs);
    // The form at its end, as it stands once the edit's footer has pushed it up.
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 2000)) << "the form fits: nothing to scroll";
    QCoreApplication::processEvents();
    bar->setValue(bar->maximum());
    QStringList outOfView;
    bool cameFromOutside = false;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (focus == genre)
            break; // round the sheet once
        if (!scroll->widget()->isAncestorOf(focus)) {
            cameFromOutside = true;
            continue;
        }
        const QRect shown(focus->mapTo(scroll->viewport(), QPoint(0, 0)), focus->size());
        if (!scroll->viewport()->rect().contains(shown))
            outOfView.append(u"%1 at %2"_qs.arg(focus->accessibleName()).arg(shown.y()));
    }
    EXPECT_TRUE(cameFromOutside) << "Tab never left the form: the case is not met";
    EXPECT_EQ(outOfView, QStringList{});
}

TEST_F(MetadataEditorSheetTest, AFailedSaveKeepsWhatWasTypedAndShowsWhy)
{
    settings.setStringList(u"metadataFixDisabledRepairFacetKeys"_qs, {u"title"_qs});
    TrackMetadataEditorView* sheet = openFromMenu(artistTrackIds[1]);
    ASSERT_TRUE(sheet);
    QLineEdit* title = sheet->field(u"Title"_qs);
    typeInto(title, u"Renamed"_qs);
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(sheet->controller().saveButtonFeedback(), SaveButtonFeedback::saving);
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    EXPECT_TRUE(title->isReadOnly());
    ASSERT_TRUE(settle([&] { return scheduler.pendingCount() > 0; }));
    scheduler.advance(1.0);
    ASSERT_TRUE(settle([&] { return sheet->controller().saveButtonFeedback() == SaveButtonFeedback::idle; }));
    EXPECT_EQ(sheet->errorLabel()->text(),
              u"Nothing to apply \u2014 every suggested facet is unchecked under Patch fields to allow fixing."_qs);
    EXPECT_TRUE(sheet->errorLabel()->isVisible());
    EXPECT_EQ(title->text(), u"Renamed"_qs);
    EXPECT_FALSE(title->isReadOnly());
    EXPECT_TRUE(model->metadataEditorSession());
}

// Escape while the save runs asks nothing: the editor closes once the edit is stored, and a failed
// save keeps it open on its error with the text typed. It asked "Discard changes?" about an edit
// the library already held.
TEST_F(MetadataEditorSheetTest, EscapeWhileTheSaveRunsClosesOnceTheEditIsStored)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "a failed save" : "a stored save");
        settings.setStringList(u"metadataFixDisabledRepairFacetKeys"_qs, fails ? QStringList{u"title"_qs} : QStringList{});
        const QPointer<TrackMetadataEditorView> sheet = openFromMenu(artistTrackIds[1]);
        ASSERT_TRUE(sheet);
        QLineEdit* title = sheet->field(u"Title"_qs);
        const QString typed = fails ? u"Refused"_qs : u"Retitled"_qs;
        typeInto(title, typed);
        QTest::keyClick(title, Qt::Key_Return);
        ASSERT_EQ(sheet->controller().saveButtonFeedback(), SaveButtonFeedback::saving);
        QTest::keyClick(title, Qt::Key_Escape);
        EXPECT_FALSE(sheet->discardQuestion());
        EXPECT_TRUE(model->metadataEditorSession());
        // The spinner's least time; the one-track editor's own close after a save is not reached.
        ASSERT_TRUE(settle([&] { return scheduler.pendingCount() > 0; }));
        scheduler.advance(1.0);
        if (!fails) {
            ASSERT_TRUE(settle([&] { return !model->metadataEditorSession(); }));
            EXPECT_TRUE(!sheet || !sheet->discardQuestion());
            EXPECT_EQ(sqlite(u"SELECT title FROM tracks WHERE id = %1"_qs.arg(artistTrackIds[1])), typed);
            ASSERT_TRUE(settle([&] { return root->metadataEditorSheet() == nullptr; }));
            continue;
        }
        ASSERT_TRUE(settle([&] { return sheet->controller().saveButtonFeedback() == SaveButtonFeedback::idle; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(model->metadataEditorSession());
        EXPECT_FALSE(sheet->discardQuestion());
        EXPECT_TRUE(sheet->errorLabel()->isVisible());
        EXPECT_EQ(title->text(), typed);
    }
}

// With file writes allowed, an edit of a FLAC says before Save that the file takes no tag writes and
// leaves "Also write tags to audio files" off: the batch asks for no write (sqlite3). An MP3's edit
// keeps the box as it was, without the note.
TEST_F(MetadataEditorSheetTest, AFileThatTakesNoTagWritesIsSaidSoBeforeSaveAndAsksForNone)
{
    settings.setBool(TrackMetadataEditorController::kAllowFileWritesKey, true);
    qint64 flac = 0;
    model->db()->dbWriter->write([&](Connection& db) {
        TrackRecord track;
        track.path = u"/m/Lossless.flac"_qs;
        track.title = u"Lossless"_qs;
        track.artist = u"Alpha"_qs;
        track.album = u"Record"_qs;
        track.libraryFolderId = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
        track.insert(db);
        flac = *track.id;
    });
    TrackMetadataEditorView* sheet = openFromMenu(flac);
    ASSERT_TRUE(sheet);
    typeInto(sheet->field(u"Title"_qs), u"Lossless Take"_qs);
    ASSERT_TRUE(settle([&] { return sheet->indexOnlyFilesNote()->isVisible(); }));
    EXPECT_EQ(sheet->indexOnlyFilesNote()->text(),
              u"This file (FLAC, Ogg \u2026) cannot take tag writes: only the library index changes for it."_qs);
    EXPECT_FALSE(sheet->writeTagsCheckBox()->isChecked());
    EXPECT_FALSE(sheet->writeTagsCheckBox()->isEnabled());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return scheduler.pendingCount() > 0; }));
    scheduler.advance(1.0);
    ASSERT_TRUE(settle([&] { return sheet->controller().saveButtonFeedback() != SaveButtonFeedback::saving; }));
    EXPECT_EQ(sqlite(u"SELECT title FROM tracks WHERE id = %1"_qs.arg(flac)), u"Lossless Take"_qs);
    EXPECT_EQ(sqlite(u"SELECT requested_embedded_file_write FROM metadata_patch_audit WHERE track_id = %1"_qs.arg(flac)), u"0"_qs);
    sheet->controller().closeEditor();
    ASSERT_TRUE(settle([&] { return !model->metadataEditorSession(); }));

    TrackMetadataEditorView* mp3 = openFromMenu(artistTrackIds[0]);
    ASSERT_TRUE(mp3);
    typeInto(mp3->field(u"Title"_qs), u"Renamed"_qs);
    ASSERT_TRUE(settle([&] { return mp3->writeTagsCheckBox()->isVisible(); }));
    EXPECT_TRUE(mp3->writeTagsCheckBox()->isChecked());
    EXPECT_TRUE(mp3->writeTagsCheckBox()->isEnabled());
    EXPECT_FALSE(mp3->indexOnlyFilesNote()->isVisible());
    // A field the MP3 has no frame for is named before Save, the others still written.
    for (QPushButton* button : mp3->sectionPicker()->findChildren<QPushButton*>())
        if (button->text() == u"Credits"_qs)
            QTest::mouseClick(button, Qt::LeftButton);
    typeInto(mp3->field(u"Compiled by"_qs), u"Edda Voss"_qs);
    ASSERT_TRUE(settle([&] { return mp3->indexOnlyFilesNote()->isVisible(); }));
    EXPECT_EQ(mp3->indexOnlyFilesNote()->text(), u"This file has no field for Compiled by: it changes in the library only."_qs);
    EXPECT_TRUE(mp3->writeTagsCheckBox()->isChecked());
}

// The save of many fields at once reaches the file whole (mutagen): the artist, the disc number with
// its total, the year, two genres typed as one text, the composer, producer, conductor, title sort,
// label and BPM; the title edited earlier while writes were off stays in the library, the cover beside
// the file stays out of it with "Embed artwork into file if missing" off, and the two genres are two
// in sqlite3 too.
TEST_F(MetadataEditorSheetTest, ASaveWritesEveryFieldTheFormShowsAndNoCoverUnasked)
{
    QTemporaryDir media;
    const QDir album(media.filePath(u"Old Band/Record"_qs));
    ASSERT_TRUE(QDir().mkpath(album.path()));
    const QString mp3 = test::makeAudioFile(album, u"01 Morning.mp3"_qs, u"sine=frequency=440:duration=0.4"_qs,
                                            {u"-c:a"_qs, u"libmp3lame"_qs, u"-b:a"_qs, u"32k"_qs, u"-metadata"_qs, u"title=Morning"_qs,
                                             u"-metadata"_qs, u"artist=Old Band"_qs, u"-metadata"_qs, u"album=Record"_qs,
                                             u"-metadata"_qs, u"track=1/3"_qs, u"-metadata"_qs, u"date=2001"_qs,
                                             u"-metadata"_qs, u"genre=Rock"_qs});
    test::makeAudioFile(album, u"cover.png"_qs, u"color=c=orange:s=64x64:d=0.04"_qs, {u"-frames:v"_qs, u"1"_qs});
    const qint64 folder =
        model->repository()->insertLibraryFolder(media.path(), FolderAccessToken::create(media.path()).encoded(), u"Media"_qs);
    ASSERT_TRUE(model->indexer()->indexFolder(media.path(), folder).result().indexedCount == 1);
    const qint64 id = sqlite(u"SELECT id FROM tracks WHERE path LIKE '%/01 Morning.mp3'"_qs).toLongLong();
    ASSERT_GT(id, 0);
    const auto save = [&](TrackMetadataEditorView* sheet) {
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        // The spinner's least time and the close after "Saved" run on the manual clock.
        ASSERT_TRUE(settle([&] {
            scheduler.advance(0.25);
            return !model->metadataEditorSession() && !model->metadataScanning() && !model->metadataQuietPatchRescanRunning();
        }));
    };
    const auto tab = [&](TrackMetadataEditorView* sheet, const QString& title) {
        for (QPushButton* button : sheet->sectionPicker()->findChildren<QPushButton*>())
            if (button->text() == title)
                QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    };

    // The title edited in the library alone: the file keeps its own.
    TrackMetadataEditorView* first = openFromMenu(id);
    ASSERT_TRUE(first);
    typeInto(first->field(u"Title"_qs), u"Morning Light"_qs);
    save(first);
    ASSERT_EQ(sqlite(u"SELECT title FROM tracks WHERE id = %1"_qs.arg(id)), u"Morning Light"_qs);

    settings.setBool(TrackMetadataEditorController::kAllowFileWritesKey, true);
    TrackMetadataEditorView* sheet = openFromMenu(id);
    ASSERT_TRUE(sheet);
    for (const auto& [label, text] : QList<std::pair<QString, QString>>{{u"Artist"_qs, u"New Band"_qs}, {u"Disc #"_qs, u"1"_qs},
                                                                         {u"Disc total"_qs, u"1"_qs}, {u"Year"_qs, u"2019"_qs},
                                                                         {u"Genre"_qs, u"Classical; Orchestral"_qs}})
        typeInto(sheet->field(label), text);
    tab(sheet, u"Credits"_qs);
    for (const auto& [label, text] : QList<std::pair<QString, QString>>{
             {u"Composer"_qs, u"Ada Lune"_qs}, {u"Producer"_qs, u"Pia Falk"_qs}, {u"Conductor"_qs, u"Cleo Dahl"_qs}})
        typeInto(sheet->field(label), text);
    tab(sheet, u"Details"_qs);
    for (const auto& [label, text] : QList<std::pair<QString, QString>>{
             {u"Title sort"_qs, u"Morning Light"_qs}, {u"Label"_qs, u"Quarry Records"_qs}, {u"BPM"_qs, u"96"_qs}})
        typeInto(sheet->field(label), text);
    ASSERT_TRUE(sheet->writeTagsCheckBox()->isChecked());
    save(sheet);

    // mutagen's frames of the file: texts, or the involved people's pairs.
    QProcess read;
    read.start(u"/usr/bin/python3"_qs, {u"-c"_qs, u"import json, sys\nfrom mutagen.id3 import ID3\nt = ID3(sys.argv[1])\n"
                                                   "print(json.dumps({k: ([list(p) for p in f.people] if f.FrameID == 'TIPL' else "
                                                   "[str(x) for x in f.text] if hasattr(f, 'text') else [] ) for k, f in t.items()}))"_qs, mp3});
    ASSERT_TRUE(read.waitForFinished(30000) && read.exitCode() == 0) << read.readAllStandardError().toStdString();
    const QJsonObject frames = QJsonDocument::fromJson(read.readAllStandardOutput()).object();
    const auto texts = [&](const char* key) {
        QStringList out;
        for (const QJsonValue& value : frames.value(QString::fromUtf8(key)).toArray())
            out.append(value.toString());
        return out;
    };
    const struct { const char* key; QStringList texts; } expected[] = {
        {"TIT2", {"Morning"}}, {"TPE1", {"New Band"}}, {"TPOS", {"1/1"}}, {"TDRC", {"2019"}},
        {"TCON", {"Classical", "Orchestral"}}, {"TCOM", {"Ada Lune"}}, {"TPE3", {"Cleo Dahl"}}, {"TSOT", {"Morning Light"}},
        {"TPUB", {"Quarry Records"}}, {"TBPM", {"96"}}, {"TRCK", {"1/3"}}, {"TALB", {"Record"}},
    };
    for (const auto& e : expected)
        EXPECT_EQ(texts(e.key), e.texts) << e.key;
    EXPECT_EQ(frames.value(u"TIPL"_qs).toArray(), QJsonArray({QJsonArray({u"producer"_qs, u"Pia Falk"_qs})}));
    EXPECT_FALSE(frames.contains(u"APIC:"_qs)) << "no cover unasked";
    EXPECT_EQ(sqlite(u"SELECT genre || '|' || json_extract(canonical_tags, '$.genres') FROM tracks WHERE id = %1"_qs.arg(id)),
              u"Classical|[\"Classical\",\"Orchestral\"]"_qs);
}

// Every tag of the file as mutagen reads it, by its frame or atom name: texts, the involved people's
// pairs, MP4 numbers as "(n, total)", pictures as "picture".
QJsonObject mutagenTags(const QString& path)
{
    QProcess read;
    read.start(u"/usr/bin/python3"_qs,
               {u"-c"_qs, u"import json, sys, mutagen\nf = mutagen.File(sys.argv[1])\nout = {}\n"
                          "for k, v in (f.tags or {}).items():\n"
                          "    if k.startswith('APIC') or k == 'covr': out[k] = 'picture'\n"
                          "    elif hasattr(v, 'people'): out[k] = [list(p) for p in v.people]\n"
                          "    elif hasattr(v, 'text'): out[k] = [str(x) for x in v.text]\n"
                          "    else: out[k] = [str(x) for x in v]\n"
                          "print(json.dumps(out))"_qs,
                path});
    EXPECT_TRUE(read.waitForFinished(30000) && read.exitCode() == 0) << read.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(read.readAllStandardOutput()).object();
}

// One field of the editor's Tags section and the tag that holds it in an MP3 and in an M4A.
struct TagSlot {
    QString label;
    QString id3;
    QString mp4;
};
const QList<TagSlot>& tagSlots()
{
    static const QList<TagSlot> slots{{u"Title"_qs, u"TIT2"_qs, u"\u00a9nam"_qs}, {u"Artist"_qs, u"TPE1"_qs, u"\u00a9ART"_qs},
                                      {u"Album"_qs, u"TALB"_qs, u"\u00a9alb"_qs},   {u"Track #"_qs, u"TRCK"_qs, u"trkn"_qs},
                                      {u"Year"_qs, u"TDRC"_qs, u"\u00a9day"_qs},    {u"Genre"_qs, u"TCON"_qs, u"\u00a9gen"_qs}};
    return slots;
}

// The tag a written field must hold: its text, a track number with the total the file had beside it.
QJsonArray expectedTag(const TagSlot& slot, bool mp4, const QString& value, const QJsonObject& before)
{
    if (slot.label != u"Track #")
        return QJsonArray{value};
    const QString had = before.value(mp4 ? slot.mp4 : slot.id3).toArray().at(0).toString();
    if (mp4) {
        const QString total = had.isEmpty() ? u"0"_qs : had.section(u", "_qs, 1).chopped(1);
        return QJsonArray{u"(%1, %2)"_qs.arg(value, total)};
    }
    return QJsonArray{had.contains(u'/') ? value + u'/' + had.section(u'/', 1) : value};
}

// The file's tags after a write: the tags before, with the fields of that write's change (label to
// value) as expectedTag says, and nothing else changed, added or dropped. Empty when they hold.
QString differenceFromChange(const QJsonObject& before, const QJsonObject& after, bool mp4, const QMap<QString, QString>& change)
{
    QJsonObject expected = before;
    for (auto field = change.cbegin(); field != change.cend(); ++field) {
        for (const TagSlot& slot : tagSlots())
            if (slot.label == field.key())
                expected.insert(mp4 ? slot.mp4 : slot.id3, expectedTag(slot, mp4, field.value(), before));
    }
    if (after == expected)
        return {};
    return u"expected %1\n     got %2"_qs.arg(QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Compact)),
                                              QString::fromUtf8(QJsonDocument(after).toJson(QJsonDocument::Compact)));
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TagWriteEditorTest : public MetadataEditorSheetTest {
protected:
    void SetUp() override
    {
        MetadataEditorSheetTest::SetUp();
        settings.setBool(TrackMetadataEditorController::kAllowFileWritesKey, true);
    }
    // The files indexed under a library folder of their own; their ids in the order given.
    QList<qint64> indexed(const QStringList& paths)
    {
        const qint64 folder =
            model->repository()->insertLibraryFolder(media.path(), FolderAccessToken::create(media.path()).encoded(), u"Media"_qs);
        EXPECT_EQ(model->indexer()->indexFolder(media.path(), folder).result().indexedCount, paths.size());
        QList<qint64> ids;
        for (const QString& path : paths)
            ids.append(sqlite(u"SELECT id FROM tracks WHERE path = '%1'"_qs.arg(QString(path).replace(u'\'', u"''"_qs))).toLongLong());
        return ids;
    }
    // The live sheet from the row's menu: each field typed, "Also write tags to audio files" as asked,
    // Save to Library, and the wait until the sheet has closed on its save.
    // A field on another tab is typed after a click on its tab; `note` takes the note shown above Save.
    // `cover` is a picture chosen in the cover well.
    void edit(qint64 id, const QMap<QString, QString>& fields, bool writeTags, QString* note = nullptr, const QByteArray& cover = {})
    {
        TrackMetadataEditorView* sheet = openFromMenu(id);
        ASSERT_TRUE(sheet);
        for (auto field = fields.cbegin(); field != fields.cend(); ++field) {
            // Each tab builds its own fields.
            for (QPushButton* tab : sheet->sectionPicker()->findChildren<QPushButton*>()) {
                if (sheet->field(field.key()))
                    break;
                QTest::mouseClick(tab, Qt::LeftButton);
                QCoreApplication::processEvents();
            }
            ASSERT_TRUE(sheet->field(field.key())) << field.key().toStdString();
            typeInto(sheet->field(field.key()), field.value());
        }
        if (!cover.isEmpty())
            sheet->controller().setCurrentArtworkEdit(MetadataEditorArtworkEdit::replace(cover));
        if (note)
            *note = sheet->indexOnlyFilesNote()->isVisible() ? sheet->indexOnlyFilesNote()->text() : QString();
        ASSERT_TRUE(sheet->writeTagsCheckBox()->isVisible() && sheet->writeTagsCheckBox()->isChecked());
        if (!writeTags) {
            QCheckBox* box = sheet->writeTagsCheckBox();
            QStyleOptionButton option;
            option.initFrom(box);
            QTest::mouseClick(box, Qt::LeftButton, {}, box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
        }
        ASSERT_EQ(sheet->writeTagsCheckBox()->isChecked(), writeTags);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(settle([&] {
            scheduler.advance(0.25);
            return !model->metadataEditorSession() && !model->metadataScanning() && !model->metadataQuietPatchRescanRunning();
        }));
    }
    QString song(const QString& relative, const QStringList& tags, bool mp4)
    {
        const QFileInfo where(media.filePath(relative));
        EXPECT_TRUE(QDir().mkpath(where.path()));
        QStringList arguments = mp4 ? QStringList{u"-c:a"_qs, u"aac"_qs, u"-b:a"_qs, u"32k"_qs}
                                    : QStringList{u"-c:a"_qs, u"libmp3lame"_qs, u"-b:a"_qs, u"32k"_qs};
        for (const QString& tag : tags)
            arguments << u"-metadata"_qs << tag;
        return test::makeAudioFile(QDir(where.path()), where.fileName(), u"sine=frequency=440:duration=0.3"_qs, arguments);
    }

    QTemporaryDir media;
};

// A tag write carries that save's change alone, onto the file's own tags: an untagged song in a
// folder the scan reads as artist and album, its number taken from its name, gains only the title;
// a title kept in the library alone stays out of the file at the next write of the year. Before, the
// write sent the row's whole reading: the folder's artist and album, the number and the library's
// title reached the file (MP3 and M4A alike).
TEST_F(TagWriteEditorTest, AWriteCarriesOnlyThatSavesChange)
{
    QStringList paths;
    for (const QString& ext : {u"mp3"_qs, u"m4a"_qs}) {
        paths << song(u"%1/Various Artists (Band)/Greatest Hits/02 - Song 2.%1"_qs.arg(ext), {}, ext == u"m4a")
              << song(u"%1/Solo/Greatest Hits/01 - Solo 1.%1"_qs.arg(ext),
                      {u"title=Solo 1"_qs, u"artist=Solo"_qs, u"album=Greatest Hits"_qs}, ext == u"m4a");
    }
    const QList<qint64> ids = indexed(paths);
    for (const int first : {0, 2}) {
        const bool mp4 = first == 2;
        SCOPED_TRACE(mp4 ? "m4a" : "mp3");
        const QString& guessed = paths[first];
        const QString& tagged = paths[first + 1];
        ASSERT_EQ(sqlite(u"SELECT artist || '|' || album || '|' || track_number FROM tracks WHERE id = %1"_qs.arg(ids[first])),
                  u"Various Artists (Band)|Greatest Hits|2"_qs)
            << "the scan's guess from the folder and the name";

        QJsonObject before = mutagenTags(guessed);
        edit(ids[first], {{u"Title"_qs, u"Song Deux"_qs}}, true);
        EXPECT_EQ(differenceFromChange(before, mutagenTags(guessed), mp4, {{u"Title"_qs, u"Song Deux"_qs}}), QString());

        before = mutagenTags(tagged);
        const QByteArray bytes = fileBytes(tagged);
        edit(ids[first + 1], {{u"Title"_qs, u"Solo Lib"_qs}}, false);
        EXPECT_EQ(fileBytes(tagged), bytes) << "a library-only edit leaves the file as it was";
        edit(ids[first + 1], {{u"Year"_qs, u"1999"_qs}}, true);
        EXPECT_EQ(differenceFromChange(before, mutagenTags(tagged), mp4, {{u"Year"_qs, u"1999"_qs}}), QString());
        EXPECT_EQ(sqlite(u"SELECT title || '|' || year FROM tracks WHERE id = %1"_qs.arg(ids[first + 1])), u"Solo Lib|1999"_qs);
    }
}

// What a python3 script (mutagen) prints as JSON about the files given.
QJsonObject pythonJson(const QString& script, const QStringList& arguments)
{
    QProcess run;
    run.start(u"/usr/bin/python3"_qs, QStringList{u"-c"_qs, script} + arguments);
    EXPECT_TRUE(run.waitForFinished(30000) && run.exitCode() == 0) << run.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(run.readAllStandardOutput()).object();
}

// Every block of tags an MP3 holds as stored: the ID3v2 version and each frame's body (hex, in
// order), the ID3v1 fields, the APEv2 items.
QJsonObject tagBlocks(const QString& path)
{
    static const QString script = uR"(
import json, struct, sys
from mutagen.apev2 import APEv2
data = open(sys.argv[1], "rb").read()
out = {"frames": []}
if data[:3] == b"ID3":
    version = data[3]; size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]; out["version"] = version
    at = 10
    while at + 10 <= 10 + size and data[at:at + 1].isalnum():
        n = struct.unpack(">I", data[at + 4:at + 8])[0]
        if version == 4: n = (data[at + 4] << 21) | (data[at + 5] << 14) | (data[at + 6] << 7) | data[at + 7]
        out["frames"].append([data[at:at + 4].decode(), data[at + 10:at + 10 + n].hex()]); at += 10 + n
if data[-128:-125] == b"TAG":
    v1 = data[-128:]
    out["v1"] = {"title": v1[3:33].rstrip(b"\0").decode("latin-1"), "artist": v1[33:63].rstrip(b"\0").decode("latin-1"),
                 "genre": v1[127]}
try: out["ape"] = {k: str(v) for k, v in APEv2(sys.argv[1]).items()}
except Exception: pass
print(json.dumps(out))
)"_qs;
    return pythonJson(script, {path});
}

// A write to an ID3v2.3 file keeps it 2.3 with every frame the change leaves byte for byte (RVAD,
// TSIZ, TRDA and the date of 2.3 among them), and the file's APEv2 and ID3v1 tags take the same
// change: a cleared genre is gone from all three, and Kavro's own reading of the file has none.
// Before, the file became 2.4 without RVAD, TSIZ and TRDA, and APE and ID3v1 kept the old title and
// genre, which the next reading took back.
TEST_F(TagWriteEditorTest, AWriteKeepsTheFilesId3VersionAndEveryTagBlockFollowsTheChange)
{
    const QString path = song(u"Ann Voss/Tides/01 Morning.mp3"_qs, {}, false);
    pythonJson(uR"(
import json, sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TYER, TDAT, TCON, RVAD, TSIZ, TRDA, IPLS
from mutagen.apev2 import APEv2
t = ID3()
for frame in (TIT2(encoding=1, text="Morning"), TPE1(encoding=1, text="Ann Voss"), TALB(encoding=1, text="Tides"),
              TYER(encoding=0, text="1999"), TDAT(encoding=0, text="0105"), TCON(encoding=1, text="Jazz"),
              RVAD(adjustments=[100, 100], peaks=[30000, 30000]), TSIZ(encoding=0, text="4711"),
              TRDA(encoding=0, text="January 5-6"), IPLS(encoding=1, people=[["producer", "Pat Prod"], ["DJ-mix", "Dee Jay"]])):
    t.add(frame)
t.save(sys.argv[1], v2_version=3, v1=0)
a = APEv2(); a["Title"] = "Morning"; a["Genre"] = "Jazz"; a["Custom"] = "keep me"; a.save(sys.argv[1])
field = lambda text: text.encode("latin-1").ljust(30, b"\0")
with open(sys.argv[1], "ab") as f:  # ID3v1 last, after the APE tag, genre 8 (Jazz)
    f.write(b"TAG" + field("Morning") + field("Ann Voss") + field("Tides") + b"1999" + field("") + bytes([8]))
print("{}")
)"_qs, {path});
    const QJsonObject before = tagBlocks(path);
    ASSERT_EQ(before.value(u"version"_qs).toInt(), 3);
    ASSERT_EQ(before.value(u"v1"_qs).toObject().value(u"genre"_qs).toInt(), 8) << "ID3v1's Jazz";
    ASSERT_EQ(before.value(u"ape"_qs).toObject().value(u"Genre"_qs).toString(), u"Jazz"_qs);
    const qint64 id = indexed({path}).first();

    edit(id, {{u"Title"_qs, u"Morning Two"_qs}, {u"Genre"_qs, QString()}}, true);
    const QJsonObject after = tagBlocks(path);
    EXPECT_EQ(after.value(u"version"_qs).toInt(), 3);
    QJsonArray kept;
    for (const QJsonValue& frame : before.value(u"frames"_qs).toArray())
        if (frame[0] != u"TIT2"_qs && frame[0] != u"TCON"_qs)
            kept.append(frame);
    QJsonArray untouched;
    QStringList titles;
    for (const QJsonValue& frame : after.value(u"frames"_qs).toArray()) {
        if (frame[0] == u"TIT2"_qs)
            titles.append(QString::fromLatin1(QByteArray::fromHex(frame[1].toString().toLatin1()).mid(1)));
        else
            untouched.append(frame);
    }
    EXPECT_EQ(untouched, kept) << "every other frame byte for byte, TCON gone";
    EXPECT_EQ(titles, QStringList{u"Morning Two"_qs});
    EXPECT_EQ(after.value(u"v1"_qs).toObject(),
              QJsonObject({{u"title"_qs, u"Morning Two"_qs}, {u"artist"_qs, u"Ann Voss"_qs}, {u"genre"_qs, 255}}));
    EXPECT_EQ(after.value(u"ape"_qs).toObject(), QJsonObject({{u"Title"_qs, u"Morning Two"_qs}, {u"Custom"_qs, u"keep me"_qs}}));
    const AudioMetadataReader::ReadBundle read = AudioMetadataReader::read(path);
    EXPECT_EQ(read.title, u"Morning Two"_qs);
    EXPECT_EQ(read.genre, std::nullopt) << "no genre comes back from another block";
}

// Clearing the release date leaves the file the year the library keeps; a year the editor takes but
// no reading of a file does (1850) is said above Save and stays in the library, the file untouched.
// Before, the cleared date wrote nothing (the file kept 1999-01-05), and 1850 rewrote the file with
// no year, unsaid.
TEST_F(TagWriteEditorTest, AClearedDateLeavesTheYearAndAYearNoFileHoldsIsSaidAndKeptInTheLibrary)
{
    const QString dated = song(u"Ann Voss/Tides/01 Morning.mp3"_qs, {u"title=Morning"_qs, u"date=1999-01-05"_qs}, false);
    const QString plain = song(u"Ann Voss/Tides/02 Noon.mp3"_qs, {u"title=Noon"_qs}, false);
    const QList<qint64> ids = indexed({dated, plain});
    ASSERT_EQ(mutagenTags(dated).value(u"TDRC"_qs).toArray(), QJsonArray{u"1999-01-05"_qs});

    edit(ids[0], {{u"Release date"_qs, QString()}}, true);
    EXPECT_EQ(mutagenTags(dated).value(u"TDRC"_qs).toArray(), QJsonArray{u"1999"_qs});
    EXPECT_EQ(sqlite(u"SELECT year FROM tracks WHERE id = %1"_qs.arg(ids[0])), u"1999"_qs);

    const QByteArray bytes = fileBytes(plain);
    QString note;
    edit(ids[1], {{u"Year"_qs, u"1850"_qs}}, true, &note);
    EXPECT_EQ(note, u"Audio files hold years from 1900 to 2100: the year 1850 changes in the library only."_qs);
    EXPECT_EQ(fileBytes(plain), bytes) << "nothing the file can hold changed";
    EXPECT_EQ(sqlite(u"SELECT year FROM tracks WHERE id = %1"_qs.arg(ids[1])), u"1850"_qs);
}

// A producer edit changes that role alone: in an MP3 the file's list of involved people keeps every
// other role under its own name ("DJ-mix", "lyricist"), in an M4A only the PRODUCER atom changes.
// Before, the list was written anew from four roles (lyricist gone, "DJ-mix" renamed "mix"), and the
// M4A gained a MIXER atom with the DJMIXER's name.
TEST_F(TagWriteEditorTest, AProducerEditChangesThatRoleAlone)
{
    const QString mp3 = song(u"Ann Voss/Tides/01 Morning.mp3"_qs, {u"title=Morning"_qs}, false);
    const QString m4a = song(u"Ann Voss/Tides/02 Noon.m4a"_qs, {u"title=Noon"_qs}, true);
    pythonJson(uR"(
import sys
from mutagen.id3 import ID3, TIPL
from mutagen.mp4 import MP4, MP4FreeForm
t = ID3(sys.argv[1])
t.add(TIPL(encoding=3, people=[["producer", "Pat Prod"], ["DJ-mix", "Dee Jay"], ["engineer", "Eng Ine"], ["lyricist", "Lyr Ic"]]))
t.save()
m = MP4(sys.argv[2])
m["----:com.apple.iTunes:PRODUCER"] = [MP4FreeForm(b"Pat Prod")]
m["----:com.apple.iTunes:DJMIXER"] = [MP4FreeForm(b"Dee Jay")]
m.save()
print("{}")
)"_qs, {mp3, m4a});
    const QList<qint64> ids = indexed({mp3, m4a});
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i ? "m4a" : "mp3");
        const QString& path = i ? m4a : mp3;
        QJsonObject expected = mutagenTags(path);
        ASSERT_EQ(sqlite(u"SELECT json_extract(canonical_tags, '$.mixer') FROM tracks WHERE id = %1"_qs.arg(ids[i])), u"Dee Jay"_qs);
        edit(ids[i], {{u"Producer"_qs, u"New Prod"_qs}}, true);
        if (i)
            expected.insert(u"----:com.apple.iTunes:PRODUCER"_qs, QJsonArray{u"b'New Prod'"_qs});
        else
            expected.insert(u"TIPL"_qs, QJsonArray{QJsonArray{u"producer"_qs, u"New Prod"_qs}, QJsonArray{u"DJ-mix"_qs, u"Dee Jay"_qs},
                                                   QJsonArray{u"engineer"_qs, u"Eng Ine"_qs}, QJsonArray{u"lyricist"_qs, u"Lyr Ic"_qs}});
        EXPECT_EQ(mutagenTags(path), expected);
    }
}

// A new cover takes the front cover's place and a comment edit the place of the comment the library
// read: the back cover (MP3) or second picture (M4A), another language's comment and iTunes' own
// comments stay; an iTunes rip, whose only comments are iTunes' own, shows no comment. Before, every
// other picture and every comment without a description went, and the rip showed the comment "0".
TEST_F(TagWriteEditorTest, ANewCoverAndACommentTakeOnlyThePlaceOfTheirOwn)
{
    const QString mp3 = song(u"Ann Voss/Tides/01 Morning.mp3"_qs, {u"title=Morning"_qs}, false);
    const QString m4a = song(u"Ann Voss/Tides/02 Noon.m4a"_qs, {u"title=Noon"_qs}, true);
    const QString rip = song(u"Ann Voss/Tides/03 Dusk.mp3"_qs, {u"title=Dusk"_qs}, false);
    pythonJson(uR"(
import sys
from mutagen.id3 import ID3, APIC, COMM
from mutagen.mp4 import MP4, MP4Cover
jpeg = lambda fill: bytes.fromhex("ffd8ffe000104a46494600010100000100010000ffdb004300") + fill * 64 + b"\xff\xd9"
t = ID3(sys.argv[1])
t.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="front", data=jpeg(b"\x10")))
t.add(APIC(encoding=0, mime="image/jpeg", type=4, desc="back", data=jpeg(b"\x22")))
t.add(COMM(encoding=1, lang="eng", desc="", text="my own comment"))
t.add(COMM(encoding=1, lang="deu", desc="", text="mein Kommentar"))
t.add(COMM(encoding=0, lang="eng", desc="iTunSMPB", text=" 00000000 00000210 00000A2C 0000000000015A54"))
t.save()
m = MP4(sys.argv[2])
m["covr"] = [MP4Cover(jpeg(b"\x10"), imageformat=MP4Cover.FORMAT_JPEG), MP4Cover(jpeg(b"\x22") * 2, imageformat=MP4Cover.FORMAT_JPEG)]
m.save()
t = ID3(sys.argv[3])
t.add(COMM(encoding=0, lang="eng", desc="iTunNORM", text=" 00000A1B 00000B2C 0000C3D4 0000D4E5 00024CA8"))
t.add(COMM(encoding=0, lang="eng", desc="iTunPGAP", text="0"))
t.save(v2_version=3)
print("{}")
)"_qs, {mp3, m4a, rip});
    const QList<qint64> ids = indexed({mp3, m4a, rip});
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray cover;
    QBuffer buffer(&cover);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPEG"));
    static const QString pictures = uR"(
import json, sys, mutagen
f = mutagen.File(sys.argv[1])
print(json.dumps({k: len(v.data) if k.startswith("APIC") else [len(c) for c in v] if k == "covr" else [str(x) for x in v.text]
                  for k, v in f.tags.items() if k.startswith(("APIC", "COMM", "covr"))}))
)"_qs;

    QJsonObject expected = pythonJson(pictures, {mp3});
    const QString firstComment = sqlite(u"SELECT json_extract(canonical_tags, '$.comment') FROM tracks WHERE id = %1"_qs.arg(ids[0]));
    const QString commentKey = firstComment == u"my own comment"_qs ? u"COMM::eng"_qs : u"COMM::deu"_qs;
    ASSERT_TRUE(expected.contains(commentKey)) << firstComment.toStdString();
    edit(ids[0], {{u"Comment"_qs, u"new note"_qs}}, true, nullptr, cover);
    expected.remove(u"APIC:front"_qs);
    expected.insert(u"APIC:"_qs, int(cover.size()));
    expected.insert(commentKey, QJsonArray{u"new note"_qs});
    EXPECT_EQ(pythonJson(pictures, {mp3}), expected) << "the back cover, the other comment and iTunSMPB stay";

    expected = pythonJson(pictures, {m4a});
    edit(ids[1], {}, true, nullptr, cover);
    const QJsonArray before = expected.value(u"covr"_qs).toArray();
    expected.insert(u"covr"_qs, QJsonArray{int(cover.size()), before.at(1)});
    EXPECT_EQ(pythonJson(pictures, {m4a}), expected);

    EXPECT_EQ(sqlite(u"SELECT ifnull(json_extract(canonical_tags, '$.comment'), '-') FROM tracks WHERE id = %1"_qs.arg(ids[2])), u"-"_qs);
    TrackMetadataEditorView* sheet = openFromMenu(ids[2]);
    ASSERT_TRUE(sheet);
    for (QPushButton* tab : sheet->sectionPicker()->findChildren<QPushButton*>())
        if (tab->text() == u"Details"_qs)
            QTest::mouseClick(tab, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(sheet->field(u"Comment"_qs));
    EXPECT_EQ(sheet->field(u"Comment"_qs)->text(), QString()) << "iTunes' own fields are no comment";
}

// A field other taggers keep twice (TPUB and TXXX:LABEL, TPE2 and TXXX:ALBUM ARTIST) is changed in
// both: a cleared label does not come back at the next reading, and no old album artist stays beside
// the new one. Before, the TXXX kept the old value and the reading took it back.
TEST_F(TagWriteEditorTest, AFieldKeptTwiceInTheFileChangesInBoth)
{
    const QString path = song(u"Ann Voss/Tides/01 Morning.mp3"_qs, {u"title=Morning"_qs}, false);
    pythonJson(uR"(
import sys
from mutagen.id3 import ID3, TPUB, TPE2, TXXX
t = ID3(sys.argv[1])
for frame in (TPUB(encoding=3, text="Old Label"), TXXX(encoding=3, desc="LABEL", text="Old Label"),
              TPE2(encoding=3, text="Old AA"), TXXX(encoding=3, desc="ALBUM ARTIST", text="Old AA")):
    t.add(frame)
t.save()
print("{}")
)"_qs, {path});
    const qint64 id = indexed({path}).first();
    QJsonObject expected = mutagenTags(path);
    edit(id, {{u"Label"_qs, QString()}, {u"Album artist"_qs, u"New AA"_qs}}, true);
    for (const QString& gone : {u"TPUB"_qs, u"TXXX:LABEL"_qs, u"TXXX:ALBUM ARTIST"_qs})
        expected.remove(gone);
    expected.insert(u"TPE2"_qs, QJsonArray{u"New AA"_qs});
    EXPECT_EQ(mutagenTags(path), expected);
    const AudioMetadataReader::ReadBundle read = AudioMetadataReader::read(path);
    EXPECT_EQ(read.canonicalEnrichment.label, std::nullopt) << "no label comes back";
    EXPECT_EQ(read.albumArtist, u"New AA"_qs);
}

// A tag write whose library folder went away (a drive unplugged) writes nothing, keeps the change in
// the library and says the folder can't be reached; it promises no "Retry file tags", which the
// editor has not. Before: "lies outside every library folder" and "audio file(s) … on those rows".
TEST_F(TagWriteEditorTest, AWriteToAFolderThatWentAwaySaysTheFolderCannotBeReached)
{
    const QString path = song(u"Band/Record/02 - Song 2.mp3"_qs, {u"title=Song 2"_qs}, false);
    const qint64 id = indexed({path}).first();
    const QString label = sqlite(u"SELECT label FROM library_folders WHERE path_prefix = '%1'"_qs.arg(media.path()));
    ASSERT_TRUE(QDir().rename(media.path(), media.path() + u".away"_qs));
    edit(id, {{u"Title"_qs, u"Song Deux"_qs}}, true);
    ASSERT_TRUE(QDir().rename(media.path() + u".away"_qs, media.path()));
    EXPECT_EQ(model->lastError().value_or(QString()),
              u"The library folder \u201C%1\u201D can\u2019t be reached, so the tags of \u201C02 - Song 2.mp3\u201D weren\u2019t written. "
              "The library keeps the change; Kavro tries the file again the next time it starts."_qs.arg(label));
    EXPECT_EQ(mutagenTags(path).value(u"TIT2"_qs).toArray(), QJsonArray{u"Song 2"_qs});
    EXPECT_EQ(sqlite(u"SELECT title FROM tracks WHERE id = %1"_qs.arg(id)), u"Song Deux"_qs);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM metadata_file_write_journal WHERE track_id = %1"_qs.arg(id)), u"1"_qs)
        << "the write stays owed for the next start";
}

// A save written into the file takes the same fields out of an earlier save still owed to it (its
// folder was away then): the next start writes the earlier save's other fields only, never its older
// title over the newer one. Before, the start wrote the older title back: file and library disagreed.
TEST_F(TagWriteEditorTest, ANewerWriteTakesItsFieldsOutOfAnEarlierOwedOne)
{
    const QString path = song(u"Band/Record/02 - Morning.mp3"_qs, {u"title=Morning"_qs}, false);
    const qint64 id = indexed({path}).first();
    ASSERT_TRUE(QDir().rename(media.path(), media.path() + u".away"_qs));
    edit(id, {{u"Title"_qs, u"T-away"_qs}, {u"Year"_qs, u"1999"_qs}}, true);
    ASSERT_TRUE(QDir().rename(media.path() + u".away"_qs, media.path()));
    ASSERT_EQ(sqlite(u"SELECT count(*) FROM metadata_file_write_journal"_qs), u"1"_qs);

    edit(id, {{u"Title"_qs, u"T-new"_qs}}, true);
    EXPECT_EQ(mutagenTags(path).value(u"TIT2"_qs).toArray(), QJsonArray{u"T-new"_qs});
    EXPECT_EQ(sqlite(u"SELECT json_extract(patch_json, '$.patch.title') IS NULL AND json_extract(patch_json, '$.patch.year') = 1999"
                     " FROM metadata_file_write_journal"_qs),
              u"1"_qs)
        << "the earlier save still owes its year, no longer its title";

    // What the next start runs.
    const QFuture<void> resumed = model->resumePendingFileTagWrites();
    ASSERT_TRUE(settle([&] { return resumed.isFinished(); }));
    const QJsonObject tags = mutagenTags(path);
    EXPECT_EQ(tags.value(u"TIT2"_qs).toArray(), QJsonArray{u"T-new"_qs});
    EXPECT_EQ(tags.value(u"TDRC"_qs).toArray(), QJsonArray{u"1999"_qs});
    EXPECT_EQ(sqlite(u"SELECT title || '|' || year FROM tracks WHERE id = %1"_qs.arg(id)), u"T-new|1999"_qs);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM metadata_file_write_journal"_qs), u"0"_qs);
}

// The same for a newer save to the library alone: the next start writes the earlier save's other
// fields, never its title, which the user has since replaced. Before, the file took the older title.
TEST_F(TagWriteEditorTest, ANewerSaveToTheLibraryAloneTakesItsFieldsOutOfAnEarlierOwedWrite)
{
    const QString path = song(u"Band/Record/02 - Morning.mp3"_qs, {u"title=Morning"_qs}, false);
    const qint64 id = indexed({path}).first();
    ASSERT_TRUE(QDir().rename(media.path(), media.path() + u".away"_qs));
    edit(id, {{u"Title"_qs, u"T-away"_qs}, {u"Year"_qs, u"1999"_qs}}, true);
    ASSERT_TRUE(QDir().rename(media.path() + u".away"_qs, media.path()));
    edit(id, {{u"Title"_qs, u"T-new"_qs}}, false);
    EXPECT_EQ(sqlite(u"SELECT json_extract(patch_json, '$.patch.title') IS NULL AND json_extract(patch_json, '$.patch.year') = 1999"
                     " FROM metadata_file_write_journal"_qs),
              u"1"_qs);

    const QFuture<void> resumed = model->resumePendingFileTagWrites();
    ASSERT_TRUE(settle([&] { return resumed.isFinished(); }));
    const QJsonObject tags = mutagenTags(path);
    EXPECT_EQ(tags.value(u"TIT2"_qs).toArray(), QJsonArray{u"Morning"_qs}) << "the file's own title: the newer save left the file alone";
    EXPECT_EQ(tags.value(u"TDRC"_qs).toArray(), QJsonArray{u"1999"_qs});
    EXPECT_EQ(sqlite(u"SELECT title || '|' || year FROM tracks WHERE id = %1"_qs.arg(id)), u"T-new|1999"_qs);
}

// Restore library index of a save whose tag write is still owed (its folder was away) drops that
// owed write, as its box promises the files are not changed: the next start leaves the file as it is.
// Before, the start wrote the restored-away title into the file.
TEST_F(TagWriteEditorTest, RestoringASaveDropsTheWriteItStillOwed)
{
    const QString path = song(u"Band/Record/02 - Morning.mp3"_qs, {u"title=Morning"_qs}, false);
    const qint64 id = indexed({path}).first();
    ASSERT_TRUE(QDir().rename(media.path(), media.path() + u".away"_qs));
    edit(id, {{u"Title"_qs, u"T-away"_qs}}, true);
    ASSERT_TRUE(QDir().rename(media.path() + u".away"_qs, media.path()));
    ASSERT_EQ(sqlite(u"SELECT count(*) FROM metadata_file_write_journal"_qs), u"1"_qs);

    const QString batch = sqlite(u"SELECT batch_id FROM metadata_patch_audit WHERE track_id = %1"_qs.arg(id));
    const QFuture<void> restored = model->revertMetadataPatchBatch(batch);
    ASSERT_TRUE(settle([&] { return restored.isFinished(); }));
    ASSERT_EQ(sqlite(u"SELECT title FROM tracks WHERE id = %1"_qs.arg(id)), u"Morning"_qs);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM metadata_file_write_journal"_qs), u"0"_qs);
    const QFuture<void> resumed = model->resumePendingFileTagWrites();
    ASSERT_TRUE(settle([&] { return resumed.isFinished(); }));
    EXPECT_EQ(mutagenTags(path).value(u"TIT2"_qs).toArray(), QJsonArray{u"Morning"_qs});
}

// The editor's save finished at the next start (its folder was away) embeds no cover the editor's box
// did not ask for, as the same save with the folder there does not: the file gains the title alone.
// Before, the start embedded the cover.jpg beside the file.
TEST_F(TagWriteEditorTest, AnEditorSaveFinishedAtTheNextStartEmbedsNoCoverUnasked)
{
    const QString path = song(u"Band/Record/02 - Morning.mp3"_qs, {u"title=Morning"_qs}, false);
    test::makeAudioFile(QDir(QFileInfo(path).path()), u"cover.jpg"_qs, u"color=c=orange:s=64x64:d=0.04"_qs, {u"-frames:v"_qs, u"1"_qs});
    const qint64 id = indexed({path}).first();
    ASSERT_TRUE(QDir().rename(media.path(), media.path() + u".away"_qs));
    edit(id, {{u"Title"_qs, u"T-away"_qs}}, true);
    ASSERT_TRUE(QDir().rename(media.path() + u".away"_qs, media.path()));
    const QJsonObject before = mutagenTags(path);
    const QFuture<void> resumed = model->resumePendingFileTagWrites();
    ASSERT_TRUE(settle([&] { return resumed.isFinished(); }));
    EXPECT_EQ(differenceFromChange(before, mutagenTags(path), false, {{u"Title"_qs, u"T-away"_qs}}), QString());
}

// A title, artist or album emptied on the sheet greys Save and says why beside it; typed again, the
// sentence goes. Before, only the button's tooltip said it.
TEST_F(MetadataEditorSheetTest, AnEmptiedRequiredFieldSaysWhySaveIsOff)
{
    for (const char* label : {"Title", "Artist", "Album"}) {
        SCOPED_TRACE(label);
        TrackMetadataEditorView* sheet = openFromMenu(artistTrackIds[0]);
        ASSERT_TRUE(sheet);
        QLineEdit* field = sheet->field(QString::fromUtf8(label));
        typeInto(field, QString());
        EXPECT_FALSE(sheet->saveButton()->isEnabled());
        EXPECT_TRUE(sheet->errorLabel()->isVisible());
        EXPECT_EQ(sheet->errorLabel()->text(), QString::fromUtf8(label) + u" can\u2019t be empty."_qs);
        QTest::keyClicks(field, u"Back"_qs);
        EXPECT_TRUE(sheet->saveButton()->isEnabled());
        EXPECT_FALSE(sheet->errorLabel()->isVisible());
        sheet->controller().closeEditor();
        ASSERT_TRUE(settle([&] { return !model->metadataEditorSession(); }));
    }
}

// A seeded draw of songs (MP3 or M4A; which tags they carry; folder and file names the scan reads a
// guess from) and of edits through the live sheet (which fields, written or kept in the library, in
// sequence): after each written save the file's tags are its tags before with exactly that save's
// fields (mutagen); after each library-only save its bytes are unchanged. KAVRO_TEST_SEED=N replays
// seed N.
TEST_F(TagWriteEditorTest, SeededEditsReachTheFileAsTheirOwnChangeAlone)
{
    const bool replay = qEnvironmentVariableIsSet("KAVRO_TEST_SEED");
    const unsigned seed = replay ? qEnvironmentVariable("KAVRO_TEST_SEED").toUInt() : std::random_device{}();
    std::printf("seed %u (KAVRO_TEST_SEED=%u replays it)\n", seed, seed);
    SCOPED_TRACE(u"seed %1 (KAVRO_TEST_SEED=%1 replays it)"_qs.arg(seed).toStdString());
    std::mt19937 random(seed);
    const auto draw = [&](int n) { return int(random() % unsigned(n)); };
    // Folder and file names the scan takes an artist, an album or a number from.
    const QStringList shapes{u"{artist}/{album}/{n} - {title}"_qs, u"Various Artists ({artist})/{album}/{n} {title}"_qs,
                             u"{artist} - {album}/{n}. {title}"_qs, u"{title}"_qs, u"{artist}/{title}"_qs};
    const QStringList possibleTags{u"title=Own Title %1"_qs, u"artist=Own Artist %1"_qs, u"album=Own Album %1"_qs,
                                   u"track=%1/9"_qs, u"track=%1"_qs, u"date=2003"_qs, u"genre=Jazz"_qs, u"album_artist=Own Band"_qs};
    struct Song {
        QString path;
        bool mp4 = false;
        qint64 id = 0;
    };
    QList<Song> songs;
    QStringList paths;
    const int count = 3 + draw(3);
    for (int i = 0; i < count; ++i) {
        Song one;
        one.mp4 = draw(2) == 1;
        QStringList tags;
        for (const QString& tag : possibleTags)
            if (draw(2) == 1 && !(tag.startsWith(u"track=") && tags.join(u'|').contains(u"track=")))
                tags.append(tag.contains(u"%1") ? tag.arg(i + 1) : tag);
        const QString relative = QString(shapes[draw(shapes.size())])
                                     .replace(u"{artist}"_qs, u"Band %1"_qs.arg(i))
                                     .replace(u"{album}"_qs, u"Record %1"_qs.arg(i))
                                     .replace(u"{n}"_qs, u"%1"_qs.arg(i + 1, 2, 10, QChar(u'0')))
                                     .replace(u"{title}"_qs, u"Piece %1"_qs.arg(i));
        one.path = song(u"s%1/%2.%3"_qs.arg(i).arg(relative, one.mp4 ? u"m4a"_qs : u"mp3"_qs), tags, one.mp4);
        songs.append(one);
        paths.append(one.path);
    }
    // Some MP3s as older taggers leave them: ID3v2.3 with its own RVAD, a second comment in another
    // language, a back cover, and an ID3v1 tag at the end.
    for (const Song& one : std::as_const(songs)) {
        if (one.mp4 || draw(2) == 0)
            continue;
        pythonJson(uR"(
import sys
from mutagen.id3 import ID3, RVAD, COMM, APIC
t = ID3(sys.argv[1])
t.add(RVAD(adjustments=[100, 100], peaks=[30000, 30000]))
t.add(COMM(encoding=1, lang="eng", desc="", text="first note"))
t.add(COMM(encoding=1, lang="deu", desc="", text="zweite Notiz"))
t.add(APIC(encoding=0, mime="image/jpeg", type=4, desc="back", data=bytes.fromhex("ffd8ffe0") + bytes(64) + bytes.fromhex("ffd9")))
t.save(v2_version=3, v1=2)
print("{}")
)"_qs, {one.path});
    }
    const QList<qint64> ids = indexed(paths);
    for (int i = 0; i < count; ++i)
        songs[i].id = ids[i];
    // The frames a change of these fields may rewrite (the date's 2.3 frames too).
    const auto rewritable = [](const QMap<QString, QString>& change) {
        QStringList ids;
        for (const TagSlot& slot : tagSlots())
            if (change.contains(slot.label))
                ids << slot.id3;
        if (change.contains(u"Year"_qs))
            ids << u"TYER"_qs << u"TDAT"_qs << u"TIME"_qs;
        return ids;
    };

    // Each step's values are its own: a value typed over the same value is no change, and the sheet
    // offers no save for it.
    for (int step = 0; step < 12; ++step) {
        const Song& target = songs[draw(songs.size())];
        const bool writeTags = draw(3) != 0;
        QMap<QString, QString> change;
        const int fields = 1 + draw(2);
        for (int f = 0; f < fields; ++f) {
            const QString label = tagSlots()[draw(tagSlots().size())].label;
            change.insert(label, label == u"Track #"   ? QString::number(10 + step)
                                 : label == u"Year" ? QString::number(1971 + 3 * step)
                                                    : u"%1 %2"_qs.arg(label.left(5)).arg(step));
        }
        SCOPED_TRACE(u"step %1: %2 %3 %4"_qs.arg(step).arg(writeTags ? u"written"_qs : u"library only"_qs,
                                                           QFileInfo(target.path).fileName(),
                                                           QStringList(change.keys()).join(u", "_qs))
                         .toStdString());
        const QJsonObject before = mutagenTags(target.path);
        const QJsonObject blocksBefore = target.mp4 ? QJsonObject() : tagBlocks(target.path);
        const QByteArray bytes = fileBytes(target.path);
        edit(target.id, change, writeTags);
        if (!writeTags) {
            ASSERT_EQ(fileBytes(target.path), bytes) << "a library-only edit leaves the file as it was";
            continue;
        }
        ASSERT_EQ(differenceFromChange(before, mutagenTags(target.path), target.mp4, change), QString());
        if (target.mp4)
            continue;
        // The version, every frame the change leaves byte for byte, and ID3v1 following the texts.
        const QJsonObject blocksAfter = tagBlocks(target.path);
        ASSERT_EQ(blocksAfter.value(u"version"_qs), blocksBefore.value(u"version"_qs));
        const QStringList changed = rewritable(change);
        const auto untouched = [&](const QJsonObject& blocks) {
            QJsonArray kept;
            for (const QJsonValue& frame : blocks.value(u"frames"_qs).toArray())
                if (!changed.contains(frame[0].toString()))
                    kept.append(frame);
            return kept;
        };
        ASSERT_EQ(untouched(blocksAfter), untouched(blocksBefore));
        if (blocksBefore.contains(u"v1"_qs))
            for (const auto& [label, key] : {std::pair{u"Title"_qs, u"title"_qs}, std::pair{u"Artist"_qs, u"artist"_qs}})
                if (change.contains(label))
                    ASSERT_EQ(blocksAfter.value(u"v1"_qs).toObject().value(key).toString(), change.value(label).left(30)) << "ID3v1";
    }
}

// A song taken out of a compilation on the sheet leaves the Various Artists album on Save: one flagged
// without an album artist by unticking "Compilation album" alone, one with the album artist
// "Various Artists" by clearing it too. Before, the first stayed in the compilation's album (sqlite3).
TEST_F(MetadataEditorSheetTest, ASongTakenOutOfACompilationOnTheSheetLeavesItsAlbum)
{
    QTemporaryDir media;
    const QDir comp(media.filePath(u"Comp"_qs));
    ASSERT_TRUE(QDir().mkpath(comp.path()));
    const auto song = [&](const QString& name, const QString& artist, const QStringList& tags) {
        QStringList arguments{u"-c:a"_qs, u"libmp3lame"_qs, u"-b:a"_qs, u"32k"_qs, u"-metadata"_qs, u"album=Greatest Hits"_qs,
                              u"-metadata"_qs, u"artist="_qs + artist, u"-metadata"_qs, u"date=2010"_qs};
        for (const QString& tag : tags)
            arguments << u"-metadata"_qs << tag;
        test::makeAudioFile(comp, name, u"sine=frequency=440:duration=0.3"_qs, arguments);
    };
    song(u"1.mp3"_qs, u"Delta"_qs, {u"album_artist=Various Artists"_qs, u"compilation=1"_qs});
    song(u"2.mp3"_qs, u"Eps"_qs, {u"compilation=1"_qs});
    song(u"3.mp3"_qs, u"Zeta"_qs, {u"album_artist=Various Artists"_qs, u"compilation=1"_qs});
    const qint64 folder =
        model->repository()->insertLibraryFolder(media.path(), FolderAccessToken::create(media.path()).encoded(), u"Media"_qs);
    ASSERT_EQ(model->indexer()->indexFolder(media.path(), folder).result().indexedCount, 3);
    const QString headliners = u"SELECT group_concat(a.name, ', ') FROM (SELECT * FROM tracks WHERE path LIKE '%/Comp/%' ORDER BY path) AS t"
                               " JOIN browse_albums AS b ON b.id = t.browse_album_id JOIN browse_artists AS a ON a.id = b.browse_artist_id"_qs;
    ASSERT_EQ(sqlite(headliners).toStdString(), "V.A \u00b7 Greatest Hits, V.A \u00b7 Greatest Hits, V.A \u00b7 Greatest Hits");
    const auto edit = [&](const char* file, bool clearAlbumArtist) {
        const qint64 id = sqlite(u"SELECT id FROM tracks WHERE path LIKE '%/Comp/"_qs + QString::fromLatin1(file) + u"'"_qs).toLongLong();
        TrackMetadataEditorView* sheet = openFromMenu(id);
        ASSERT_TRUE(sheet);
        for (QPushButton* button : sheet->sectionPicker()->findChildren<QPushButton*>())
            if (button->text() == u"Details"_qs)
                QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        if (clearAlbumArtist)
            typeInto(sheet->field(u"Album artist"_qs), QString());
        QCheckBox* compilation = nullptr;
        for (QCheckBox* box : sheet->findChildren<QCheckBox*>())
            if (box->text() == u"Compilation album"_qs && box->isVisible())
                compilation = box;
        ASSERT_TRUE(compilation);
        ASSERT_TRUE(compilation->isChecked());
        QTest::mouseClick(compilation, Qt::LeftButton, {}, QPoint(8, compilation->height() / 2));
        ASSERT_FALSE(compilation->isChecked());
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(settle([&] {
            scheduler.advance(0.25);
            return !model->metadataEditorSession() && !model->metadataScanning() && !model->metadataQuietPatchRescanRunning();
        }));
    };
    edit("2.mp3", false);
    EXPECT_EQ(sqlite(headliners).toStdString(), "V.A \u00b7 Greatest Hits, Eps, V.A \u00b7 Greatest Hits");
    edit("3.mp3", true);
    EXPECT_EQ(sqlite(headliners).toStdString(), "V.A \u00b7 Greatest Hits, Eps, Zeta");
}

// A light/dark switch while the sheet is open: it paints as a sheet opened in the new scheme with the
// same edit typed (fields, tabs, the footer's buttons, the cover well's and the close button's
// pictures), and the edit stays.
TEST_F(MetadataEditorSheetTest, ASchemeSwitchWhileOpenRepaintsItAsOpenedInTheNewSchemeKeepingTheEdit)
{
    const auto openWithEdit = [&] {
        TrackMetadataEditorView* sheet = openFromMenu(artistTrackIds[0]);
        if (sheet) {
            typeInto(sheet->field(u"Title"_qs), u"Renamed"_qs);
            sheet->field(u"Title"_qs)->clearFocus(); // no caret blink in the pictures
        }
        return sheet;
    };
    const auto shot = [](QWidget* sheet) {
        QCoreApplication::processEvents();
        return test::comparableShot(sheet);
    };
    using test::firstDifference;

    TrackMetadataEditorView* sheet = openWithEdit();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(theme.colorScheme(), ColorScheme::Dark);
    const QImage dark = shot(sheet);
    scheme.set(ColorScheme::Light);
    const QImage switched = shot(sheet);
    EXPECT_NE(firstDifference(switched, dark), "") << "the switch changed nothing";
    EXPECT_EQ(QColor(switched.pixel(2, 2)).name(), theme.tokens().surface.name()) << "the header's ground";
    EXPECT_EQ(sheet->field(u"Title"_qs)->text(), u"Renamed"_qs);
    EXPECT_EQ(sheet->controller().currentDraft()->title, u"Renamed"_qs);
    EXPECT_TRUE(sheet->footer()->isVisible());
    scheme.set(ColorScheme::Dark);
    EXPECT_EQ(firstDifference(shot(sheet), dark), "") << "light, then dark again";
    scheme.set(ColorScheme::Light);

    // The same edit on a sheet opened in the light scheme.
    sheet->controller().closeEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->metadataEditorSheet() == nullptr; }, 2000));
    TrackMetadataEditorView* fresh = openWithEdit();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(firstDifference(switched, shot(fresh)), "") << "dark, then light";
}

// A tab picked before a light/dark switch stays where the same tab sits on a sheet opened in the new
// scheme: the switch polishes the tabs again, and the checked one must not grow by its border then.
TEST_F(MetadataEditorSheetTest, ATabPickedBeforeASchemeSwitchSitsAsOnASheetOpenedInTheNewScheme)
{
    const auto openOnCredits = [&] {
        TrackMetadataEditorView* sheet = openFromMenu(artistTrackIds[0]);
        QPushButton* credits = sheet ? sheet->sectionPicker()->button(MetadataEditorFieldSection::credits) : nullptr;
        if (credits)
            QTest::mouseClick(credits, Qt::LeftButton);
        QCoreApplication::processEvents();
        return credits;
    };
    QPushButton* picked = openOnCredits();
    ASSERT_TRUE(picked && picked->isChecked());
    scheme.set(ColorScheme::Light);
    QCoreApplication::processEvents();
    const QRect switched = picked->geometry();
    const QImage switchedShot = test::comparableShot(root->metadataEditorSheet()->sectionPicker());

    root->metadataEditorSheet()->controller().closeEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->metadataEditorSheet() == nullptr; }, 2000));
    QPushButton* fresh = openOnCredits();
    ASSERT_TRUE(fresh && fresh->isChecked());
    EXPECT_EQ(switched, fresh->geometry());
    EXPECT_EQ(test::firstDifference(switchedShot, test::comparableShot(root->metadataEditorSheet()->sectionPicker())), "");
}

// The File section's lineage path is cut in its middle to the sheet's width, and whole when it has room.
TEST_F(MetadataEditorSheetTest, TheLineagePathIsCutToTheSheetsWidthAndWholeWhenItFits)
{
    const QString original = u"/m/The Very Long Named Orchestra And Choir Of The Northern Provinces/Disc 1/01 Overture.flac"_qs;
    qint64 copyId = 0;
    model->db()->dbWriter->write([&](Connection& db) {
        const qint64 folder = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
        TrackRecord origin;
        origin.path = original;
        origin.title = u"Overture"_qs;
        origin.libraryFolderId = folder;
        origin.insert(db);
        TrackRecord copy = origin;
        copy.id.reset();
        copy.path = u"/m/Overture.m4a"_qs;
        copy.originTrackId = origin.id;
        copy.insert(db);
        copyId = *copy.id;
    });
    TrackMetadataEditorView* sheet = openFromMenu(copyId);
    ASSERT_TRUE(sheet);
    sheet->sectionPicker()->button(MetadataEditorFieldSection::file)->click();
    QCoreApplication::processEvents();
    auto* path = sheet->findChild<ElidedLine*>(u"metadataEditorLineagePath"_qs);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->fullText(), original);
    struct Case {
        int width;
        bool cut;
    };
    for (const Case c : {Case{520, true}, Case{1400, false}}) {
        SCOPED_TRACE(c.width);
        sheet->resize(c.width, sheet->height());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        test::expectShownWithin(*path, *sheet, c.cut);
    }
}

TEST(MetadataEditorTexts, DurationsAnalysisStatesAndLineage)
{
    struct Duration {
        double seconds;
        const char* text;
    };
    const Duration durations[] = {{59.5, "1:00"}, {59.4, "0:59"}, {3599, "59:59"}, {3600, "1:00:00"}, {360000, "100:00:00"},
                                  {61.4, "1:01"}, {0, "0:00"}, {-5, "0:00"}, {INFINITY, "0:00"}, {NAN, "0:00"}};
    for (const Duration& d : durations)
        EXPECT_EQ(formatDuration(d.seconds), QString::fromUtf8(d.text)) << d.seconds;

    using S = TrackAnalysisStatus;
    TrackAnalysisSnapshot sure{S::complete, 127.6};
    sure.bpmConfidence = 0.75;
    TrackAnalysisSnapshot unsure = sure;
    unsure.bpmConfidence = 0.74;
    unsure.analysisVibes = {AnalysisVibe::chill, AnalysisVibe::dark};
    TrackAnalysisSnapshot beatless{S::complete, std::nullopt};
    beatless.analysisMood = AnalysisMood::focus;
    TrackAnalysisSnapshot failed{S::failed, std::nullopt};
    struct State {
        TrackAnalysisSnapshot snapshot;
        QString bpm, mood;
        std::optional<QString> vibes, note;
    };
    const State states[] = {
        {TrackAnalysisSnapshot{}, u"Pending analysis"_qs, u"Pending analysis"_qs, std::nullopt,
         u"Kavro will analyze this track in the background for smart playlist tempo and mood filters."_qs},
        {sure, u"128 BPM"_qs, u"\u2014"_qs, std::nullopt, std::nullopt},
        {unsure, u"128 BPM (lower confidence)"_qs, u"\u2014"_qs, u"Chill, Dark"_qs, std::nullopt},
        {beatless, u"No beat detected (ambient / beatless)"_qs, u"Focus"_qs, std::nullopt,
         u"Mood is set from energy and tone. Tempo filters exclude beatless tracks."_qs},
        {failed, u"Analysis failed"_qs, u"Unavailable"_qs, std::nullopt, std::nullopt},
    };
    for (const State& s : states) {
        EXPECT_EQ(s.snapshot.detailBPMText(), s.bpm);
        EXPECT_EQ(s.snapshot.detailMoodText(), s.mood);
        EXPECT_EQ(s.snapshot.detailVibesText(), s.vibes);
        EXPECT_EQ(s.snapshot.detailStatusNote(), s.note);
    }

    using Format = LibraryImportEncoderSettings::OutputFormat;
    LibraryImportEncoderSettings aac;
    aac.format = Format::aac;
    aac.bitrateKbps = 256;
    LibraryImportEncoderSettings alac;
    alac.format = Format::alac;
    EXPECT_EQ(TrackImportLineage::encodingSummary({true, aac}), u"Re-encoded to AAC (.m4a) \u00B7 256 kbps"_qs);
    EXPECT_EQ(TrackImportLineage::encodingSummary({true, alac}), u"Re-encoded to Apple Lossless (.m4a) \u00B7 lossless"_qs);
    EXPECT_EQ(TrackImportLineage::encodingSummary({true, std::nullopt}), u"Copied without re-encoding"_qs);
    EXPECT_EQ(TrackImportLineage::encodingSummary({false, aac}), u"Copied without re-encoding"_qs);
}

// The main window on Songs over 700 tracks (three and a half pages), rated 1 to 5 or not at all.
class SongsTagEditorTest : public test::LibraryWindowTest {
protected:
    class SongsSources final : public RootModelSources {
    public:
        LibraryNavigation::Section sidebarSelection() const override { return LibraryNavigation::Section::songs; }
        QString browseStatusLine() const override { return {}; }
        LanHub lanHub() const override { return {}; }
        std::optional<QString> selectedDeviceLibraryDeviceId() const override { return std::nullopt; }
        void selectSection(LibraryNavigation::Section) override {}
    };
    void SetUp() override
    {
        LibraryWindowTest::SetUp();
        model->db()->dbWriter->write([](Connection& db) {
            const qint64 folder = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
            for (int i = 0; i < 700; ++i) {
                TrackRecord r;
                r.path = u"/m/%1.mp3"_qs.arg(i);
                r.title = u"Title %1"_qs.arg((i * 37) % 350, 3, 10, QLatin1Char('0')); // pairs of equal titles
                r.artist = u"Artist %1"_qs.arg(i % 13);
                r.album = u"Album %1"_qs.arg(i % 29);
                r.rating = i % 6 == 0 ? std::nullopt : std::optional<int>(i % 6);
                r.libraryFolderId = folder;
                r.insert(db);
            }
        });
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.resize(1280, 800);
        root = new RootView(*environment, system, sources, settings);
        window.setCentralWidget(root);
        window.show();
        model->selectSection(LibraryNavigation::Section::songs, true);
        ASSERT_TRUE(settle([&] { return (songs = root->findChild<SongsListView*>()) && !model->songsBrowse.tracks().isEmpty()
                                        && !model->songsBrowse.isLoading(); }));
    }
    void TearDown() override
    {
        window.close();
        delete root;
        root = nullptr;
        LibraryWindowTest::TearDown();
    }
    ConfigurableTrackTable& table() const { return songs->list().table(); }

    SystemPlaybackIntegration system;
    SongsSources sources;
    QMainWindow window;
    RootView* root = nullptr;
    SongsListView* songs = nullptr;
};

// The editor opened on a Songs row counts and steps the list the Songs headline counts, in its
// order, whatever rows were loaded when it opened (the first page, the end after Ctrl+End, a
// window scrolled to far down) and whether or not the table read its rows again meanwhile (a save,
// a rescan). sqlite3 gives the count and the order.
TEST_F(SongsTagEditorTest, TheEditorOnASongsRowStepsTheListSongsCounts)
{
    enum class Reach { firstPage, ctrlEnd, scrolled };
    struct Case {
        const char* name;
        bool byRating;
        Reach reach;
        bool reloadMeanwhile;
    };
    const Case cases[] = {
        // Every case sorts anew (the sorts alternate), so each starts on a fresh first page.
        {"first page by title", false, Reach::firstPage, false},
        {"first page by rating", true, Reach::firstPage, false},
        {"first page, the table reloaded meanwhile", false, Reach::firstPage, true},
        {"after Ctrl+End by rating, reloaded meanwhile", true, Reach::ctrlEnd, true},
        {"after Ctrl+End", false, Reach::ctrlEnd, false},
        {"scrolled far down", true, Reach::scrolled, false},
    };
    const QString count = sqlite(u"SELECT count(*) FROM tracks;"_qs);
    ASSERT_EQ(count, u"700"_qs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setTrackListSort(c.byRating ? TrackListColumnID::rating : TrackListColumnID::title, !c.byRating);
        ASSERT_TRUE(settle([&] { return !model->songsBrowse.isLoading() && model->songsBrowse.tracks().size() == 200
                                        && model->songsBrowse.windowStart() == 0; }));
        const QStringList order =
            sqlite(c.byRating ? u"SELECT id FROM tracks ORDER BY rating IS NULL, rating DESC, title COLLATE NOCASE, id;"_qs
                              : u"SELECT id FROM tracks ORDER BY title COLLATE NOCASE, id;"_qs)
                .split(u'\n');
        ASSERT_EQ(order.size(), 700);

        int row = 3;
        if (c.reach == Reach::ctrlEnd) {
            table().setFocus();
            table().setCurrentIndex(table().model()->index(0, 1));
            QTest::keyClick(&table(), Qt::Key_End, Qt::ControlModifier);
            row = 699;
        } else if (c.reach == Reach::scrolled) {
            row = 650;
            table().scrollTo(table().model()->index(row, 1), QAbstractItemView::PositionAtCenter);
        }
        ASSERT_TRUE(settle([&] { return table().rows().trackAt(row) && !model->songsBrowse.isLoading(); }));
        ASSERT_EQ(QString::number(table().rows().trackAt(row)->id), order.at(row));
        if (c.reach != Reach::firstPage)
            ASSERT_GT(model->songsBrowse.windowStart(), 0) << "the table kept its first page";

        const QList<TrackListMenuItem> items = table().contextMenuItems(row);
        const TrackListMenuItem* edit = TrackListMenuItem::find(items, {u"Edit Track Metadata\u2026"_qs});
        ASSERT_TRUE(edit);
        edit->action();
        if (c.reloadMeanwhile)
            model->reloadSongsAfterLibraryChange();
        TrackMetadataEditorView* sheet = root->metadataEditorSheet();
        ASSERT_TRUE(sheet && QTest::qWaitForWindowExposed(sheet));
        const QString whole = u"%1 of %2"_qs.arg(row + 1).arg(count);
        EXPECT_TRUE(settle([&] { return sheet->positionLabel()->text() == whole; })) << sheet->positionLabel()->text().toStdString();
        EXPECT_EQ(root->metadataEditorSheet(), sheet);

        // One step on, and one step back, land on sqlite3's neighbours.
        const int stepped = row == 699 ? 698 : row + 1;
        QTest::mouseClick(row == 699 ? sheet->previousButton() : sheet->nextButton(), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return sheet->controller().loadedTrack().has_value() && !sheet->controller().isLoadingTrack(); }));
        EXPECT_EQ(QString::number(sheet->controller().loadedTrack()->id), order.at(stepped));
        EXPECT_EQ(sheet->positionLabel()->text(), u"%1 of %2"_qs.arg(stepped + 1).arg(count));
        EXPECT_FALSE(model->lastError());
        model->setMetadataEditorSession(std::nullopt);
        ASSERT_TRUE(settle([&] { return root->metadataEditorSheet() == nullptr; }));
    }
}

// A page's own buttons act on Return and Enter as on Space: the window's "Play Songs" took Space
// alone, outside any dialog.
TEST_F(SongsTagEditorTest, APagesFocusedButtonActsOnReturnAndEnter)
{
    QAbstractButton* play = nullptr;
    for (QAbstractButton* button : songs->findChildren<QAbstractButton*>())
        if (button->accessibleName() == u"Play Songs" && button->isVisible())
            play = button;
    ASSERT_TRUE(play);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy clicks(play, &QAbstractButton::clicked);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        play->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return play->hasFocus(); }, 2000));
        const qsizetype before = clicks.size();
        QTest::keyClick(play, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(clicks.size(), before + 1) << "key " << key;
    }
}

// A search in force: the editor steps the matches the headline counts, to the table's own last row.
TEST_F(SongsTagEditorTest, UnderASearchTheEditorStepsEveryMatch)
{
    model->scheduleSongsFilterUpdate(u"Artist 1"_qs);
    scheduler.advance(LibraryModel::kSongsFilterDebounceSeconds + 0.01);
    ASSERT_TRUE(settle([&] { return model->songsBrowse.filterQuery() == u"Artist 1"_qs && !model->songsBrowse.isLoading(); }));
    const qint64 matches = model->songsBrowse.totalCount();
    ASSERT_GT(matches, 200) << "the matches fill more than a page";
    ASSERT_LT(matches, 700);
    const QList<TrackListMenuItem> items = table().contextMenuItems(3);
    const TrackListMenuItem* edit = TrackListMenuItem::find(items, {u"Edit Track Metadata\u2026"_qs});
    ASSERT_TRUE(edit);
    edit->action();
    TrackMetadataEditorView* sheet = root->metadataEditorSheet();
    ASSERT_TRUE(sheet && QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(settle([&] { return sheet->positionLabel()->text() == u"4 of %1"_qs.arg(matches); })) << sheet->positionLabel()->text().toStdString();

    table().setFocus();
    table().setCurrentIndex(table().model()->index(0, 1));
    QTest::keyClick(&table(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(settle([&] { return table().rows().trackAt(int(matches) - 1) && !model->songsBrowse.isLoading(); }));
    sheet->controller().setCarouselIndex(int(matches) - 1);
    ASSERT_TRUE(settle([&] { return sheet->controller().loadedTrack().has_value(); }));
    EXPECT_EQ(sheet->controller().loadedTrack()->id, table().rows().trackAt(int(matches) - 1)->id);
    EXPECT_FALSE(sheet->nextButton()->isEnabled());
}

// The editor's list is its own once read: a new sort of the table meanwhile keeps the editor on
// the list it opened on, and a row gone from the library is told, not shown as a blank form.
TEST_F(SongsTagEditorTest, TheEditorKeepsItsListThroughANewSortAndTellsARowGone)
{
    const QStringList byTitle = sqlite(u"SELECT id FROM tracks ORDER BY title COLLATE NOCASE, id;"_qs).split(u'\n');
    const QList<TrackListMenuItem> items = table().contextMenuItems(0);
    const TrackListMenuItem* edit = TrackListMenuItem::find(items, {u"Edit Track Metadata\u2026"_qs});
    ASSERT_TRUE(edit);
    edit->action();
    model->setTrackListSort(TrackListColumnID::rating, false);
    TrackMetadataEditorView* sheet = root->metadataEditorSheet();
    ASSERT_TRUE(sheet && QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(settle([&] { return sheet->positionLabel()->text() == u"1 of 700"_qs && !model->songsBrowse.isLoading(); }));

    // Row 300, never loaded by the table, deleted: stepping there says so.
    sqlite(u"DELETE FROM tracks WHERE id = %1;"_qs.arg(byTitle.at(300)));
    sheet->controller().setCarouselIndex(300);
    ASSERT_TRUE(settle([&] { return !sheet->controller().isLoadingTrack(); }));
    EXPECT_FALSE(sheet->controller().loadedTrack());
    EXPECT_FALSE(sheet->field(u"Title"_qs) && sheet->field(u"Title"_qs)->isVisible()) << "a blank form for a row gone";
    EXPECT_TRUE(sheet->controller().saveError().has_value());
    QTest::mouseClick(sheet->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return sheet->controller().loadedTrack().has_value(); }));
    EXPECT_EQ(QString::number(sheet->controller().loadedTrack()->id), byTitle.at(301));
}

// The editor opened on a row of a library folder's page (one folder, or All Libraries) counts and
// steps the list that page counts, in its order, on its first page and after Ctrl+End: not the rows
// loaded, nor Songs' list that holds the same row. A second folder makes the two counts differ.
// sqlite3 gives the count and the order.
TEST_F(SongsTagEditorTest, TheEditorOnAFolderPageRowStepsTheListThePageCounts)
{
    model->db()->dbWriter->write([](Connection& db) {
        db.run(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
               " VALUES ('/o', x'00', 'O', 6, 1)"_qs);
        const qint64 other = *db.fetchOneInt64(u"SELECT last_insert_rowid()"_qs);
        for (int i = 0; i < 3; ++i) {
            TrackRecord r;
            r.path = u"/o/%1.mp3"_qs.arg(i);
            r.title = u"Other %1"_qs.arg(i);
            r.artist = u"Other"_qs;
            r.album = u"Elsewhere"_qs;
            r.libraryFolderId = other;
            r.insert(db);
        }
    });
    const qint64 music = sqlite(u"SELECT id FROM library_folders WHERE path_prefix = '/m';"_qs).toLongLong();
    struct Case {
        const char* name;
        std::optional<qint64> folder;
        bool ctrlEnd;
    };
    const Case cases[] = {
        {"one folder, first page", music, false},
        {"one folder, after Ctrl+End", music, true},
        {"All Libraries, first page", std::nullopt, false},
        {"All Libraries, after Ctrl+End", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString where = c.folder ? u" WHERE library_folder_id = %1"_qs.arg(*c.folder) : QString();
        const QString count = sqlite(u"SELECT count(*) FROM tracks%1;"_qs.arg(where));
        const QStringList order = sqlite(u"SELECT id FROM tracks%1 ORDER BY title COLLATE NOCASE, id;"_qs.arg(where)).split(u'\n');
        ASSERT_EQ(QString::number(order.size()), count);
        model->selectLibrarySource(c.folder);
        ConfigurableTrackTable* folderTable = nullptr;
        ASSERT_TRUE(settle([&] {
            folderTable = nullptr;
            for (ConfigurableTrackTable* t : root->findChildren<ConfigurableTrackTable*>())
                if (t->accessibleName() == u"Library Songs"_qs && t->isVisible())
                    folderTable = t;
            return folderTable && !model->sourceContentLoading() && !model->librarySourceTracks.isLoading()
                && model->sourceTrackTotalCount() == count.toInt() && model->librarySourceTracks.windowStart() == 0
                && model->sourceTracks().size() == 200;
        }));
        int row = 1;
        if (c.ctrlEnd) {
            folderTable->setFocus();
            folderTable->setCurrentIndex(folderTable->model()->index(0, 1));
            QTest::keyClick(folderTable, Qt::Key_End, Qt::ControlModifier);
            row = int(order.size()) - 1;
        }
        ASSERT_TRUE(settle([&] { return folderTable->rows().trackAt(row) && !model->librarySourceTracks.isLoading(); }));
        ASSERT_EQ(QString::number(folderTable->rows().trackAt(row)->id), order.at(row));

        const QList<TrackListMenuItem> items = folderTable->contextMenuItems(row);
        const TrackListMenuItem* edit = TrackListMenuItem::find(items, {u"Edit Track Metadata\u2026"_qs});
        ASSERT_TRUE(edit);
        edit->action();
        TrackMetadataEditorView* sheet = root->metadataEditorSheet();
        ASSERT_TRUE(sheet && QTest::qWaitForWindowExposed(sheet));
        EXPECT_TRUE(settle([&] { return sheet->positionLabel()->text() == u"%1 of %2"_qs.arg(row + 1).arg(count); }))
            << sheet->positionLabel()->text().toStdString();

        // A step lands on sqlite3's neighbour.
        const int stepped = c.ctrlEnd ? row - 1 : row + 1;
        QTest::mouseClick(c.ctrlEnd ? sheet->previousButton() : sheet->nextButton(), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return sheet->controller().loadedTrack().has_value() && !sheet->controller().isLoadingTrack(); }));
        EXPECT_EQ(QString::number(sheet->controller().loadedTrack()->id), order.at(stepped));
        EXPECT_EQ(sheet->positionLabel()->text(), u"%1 of %2"_qs.arg(stepped + 1).arg(count));
        EXPECT_FALSE(model->lastError());
        model->setMetadataEditorSession(std::nullopt);
        ASSERT_TRUE(settle([&] { return root->metadataEditorSheet() == nullptr; }));
    }
}

// The editor opened on the one row of an album or a playlist holding a single song steps through
// that song alone: not the library folder's list the album's page was opened from, nor Songs' list,
// which hold the same song among hundreds (its title sorts first, so both have it loaded).
TEST_F(SongsTagEditorTest, TheEditorOnTheRowOfAOneSongListStaysOnThatSong)
{
    const qint64 lone = model->db()->dbWriter->write([](Connection& db) {
        TrackRecord r;
        r.path = u"/m/Solo/Lone/1.mp3"_qs;
        r.title = u"A Lone Song"_qs;
        r.artist = u"Solo"_qs;
        r.album = u"Lone"_qs;
        r.trackNumber = 1;
        r.libraryFolderId = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
        r.insert(db);
        const qint64 id = *db.fetchOneInt64(u"SELECT last_insert_rowid()"_qs);
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        db.run(u"INSERT INTO playlists (name, created_at, sort_order) VALUES ('One', '2026-01-01 00:00:00', 0)"_qs);
        db.run(u"INSERT INTO playlist_tracks (playlist_id, track_id, position)"
               " SELECT (SELECT id FROM playlists WHERE name = 'One'), %1, 0"_qs.arg(id));
        return id;
    });
    model->repository()->invalidateBrowseForeignKeyCoverageCache();
    model->invalidateExpandedAlbumTracks();
    ASSERT_EQ(sqlite(u"SELECT count(*) FROM tracks WHERE browse_album_id = (SELECT browse_album_id FROM tracks WHERE id = %1);"_qs
                         .arg(lone)),
              u"1"_qs);
    model->reloadSongsAfterLibraryChange();
    ASSERT_TRUE(settle([&] { return !model->songsBrowse.isLoading() && !model->songsBrowse.tracks().isEmpty()
                                    && model->songsBrowse.tracks().constFirst().id == lone; }));
    const qint64 music = sqlite(u"SELECT id FROM library_folders WHERE path_prefix = '/m';"_qs).toLongLong();
    model->selectLibrarySource(music);
    ASSERT_TRUE(settle([&] { return !model->sourceContentLoading() && !model->librarySourceTracks.isLoading()
                                    && std::any_of(model->sourceTracks().begin(), model->sourceTracks().end(),
                                                   [&](const Track& t) { return t.id == lone; }); }));

    // Each page's own row, as its right click reads it: the album page's song rows, the playlist's table.
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<std::optional<QList<TrackListMenuItem>>()> rowMenu;
    };
    const Case cases[] = {
        {"the album's page, opened from the folder's page",
         [&] { model->openAlbumDetail({u"Solo"_qs, u"Lone"_qs}); },
         [&]() -> std::optional<QList<TrackListMenuItem>> {
             auto* page = root->findChild<AlbumDetailView*>();
             TrackListView* list = page && page->isVisible() ? page->trackList() : nullptr;
             if (!list || list->rowCount() != 1 || list->rowAt(0).track.id != lone)
                 return std::nullopt;
             return list->rowAt(0).menuItems();
         }},
        {"a playlist of that song",
         [&] {
             model->reloadPlaylistsInBackground();
             ASSERT_TRUE(settle([&] { return model->playlists().size() == 1; }));
             model->drillToPlaylist(model->playlists().constFirst());
         },
         [&]() -> std::optional<QList<TrackListMenuItem>> {
             auto* page = root->findChild<PlaylistDetailView*>();
             if (!page || !page->isVisible())
                 return std::nullopt;
             ConfigurableTrackTable& table = page->trackList()->table();
             if (table.model()->rowCount() != 1 || !table.rows().trackAt(0) || table.rows().trackAt(0)->id != lone)
                 return std::nullopt;
             return table.contextMenuItems(0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        std::optional<QList<TrackListMenuItem>> menu;
        ASSERT_TRUE(settle([&] { return (menu = c.rowMenu()).has_value(); }));
        const QList<TrackListMenuItem> items = *menu;
        const TrackListMenuItem* edit = TrackListMenuItem::find(items, {u"Edit Track Metadata\u2026"_qs});
        ASSERT_TRUE(edit);
        edit->action();
        TrackMetadataEditorView* sheet = root->metadataEditorSheet();
        ASSERT_TRUE(sheet && QTest::qWaitForWindowExposed(sheet));
        ASSERT_TRUE(settle([&] { return sheet->controller().loadedTrack() && !sheet->controller().isLoadingTrack(); }));
        EXPECT_EQ(sheet->controller().loadedTrack()->id, lone);
        EXPECT_EQ(sheet->positionLabel()->text(), u"1 of 1"_qs);
        EXPECT_FALSE(sheet->nextButton()->isEnabled());
        model->setMetadataEditorSession(std::nullopt);
        ASSERT_TRUE(settle([&] { return root->metadataEditorSheet() == nullptr; }));
        model->navigation.setDrill(std::nullopt);
    }
}

// A title changed by its case alone, saved from the editor opened on a playlist row, reaches the
// library file in that spelling and the row shows it: sqlite3 compares it exactly, as the title
// column itself folds ASCII case.
TEST_F(SongsTagEditorTest, ATitleChangedByItsCaseAloneIsSavedFromAPlaylistRow)
{
    sqlite(u"INSERT INTO playlists (name, created_at, sort_order) VALUES ('Mix', '2026-01-01 00:00:00', 0);"
           "INSERT INTO playlist_tracks (playlist_id, track_id, position)"
           " SELECT (SELECT id FROM playlists WHERE name = 'Mix'), id, id FROM tracks WHERE id <= 3;"_qs);
    model->reloadPlaylistsInBackground();
    ASSERT_TRUE(settle([&] { return model->playlists().size() == 1; }));
    model->drillToPlaylist(model->playlists().constFirst());
    PlaylistDetailView* page = nullptr;
    ASSERT_TRUE(settle([&] {
        page = root->findChild<PlaylistDetailView*>();
        return page && page->isVisible() && page->trackList()->table().rows().trackAt(2);
    }));
    ConfigurableTrackTable& rows = page->trackList()->table();
    const qint64 id = rows.rows().trackAt(1)->id;
    const QString spelled = sqlite(u"SELECT title FROM tracks WHERE id = %1;"_qs.arg(id)).toUpper();

    const QList<TrackListMenuItem> items = rows.contextMenuItems(1);
    const TrackListMenuItem* edit = TrackListMenuItem::find(items, {u"Edit Track Metadata\u2026"_qs});
    ASSERT_TRUE(edit);
    edit->action();
    TrackMetadataEditorView* sheet = root->metadataEditorSheet();
    ASSERT_TRUE(sheet && QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(settle([&] { return sheet->controller().loadedTrack() && sheet->controller().loadedTrack()->id == id; }));
    QLineEdit* title = sheet->field(u"Title"_qs);
    ASSERT_TRUE(title);
    title->setFocus();
    title->selectAll();
    QTest::keyClick(title, Qt::Key_Backspace);
    QTest::keyClicks(title, spelled);
    ASSERT_TRUE(settle([&] { return sheet->saveButton()->isVisible() && sheet->saveButton()->isEnabled(); }));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return scheduler.pendingCount() > 0; }));
    scheduler.advance(1.0);
    ASSERT_TRUE(settle([&] { return sheet->controller().saveButtonFeedback() != SaveButtonFeedback::saving; }));
    EXPECT_FALSE(sheet->controller().saveError()) << sheet->controller().saveError().value_or(QString()).toStdString();
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks WHERE id = %1 AND title = '%2' COLLATE BINARY;"_qs.arg(id).arg(spelled)), u"1"_qs);
    EXPECT_TRUE(settle([&] { return rows.rows().trackAt(1) && rows.rows().trackAt(1)->title == spelled; }));
}

} // namespace metadata_editor_sheet_tests

namespace metadata_editor_sheet_tests {

// The keys stay with the user through the editor opened on a Songs row: the fields come right after
// the section tabs, before Cancel and Save; after a save they are back on the field last edited;
// Keep Editing gives them back to the field the question came from; and once the editor closes
// they are on the row that opened it. Before, Cancel and Save came before the fields, the keys went
// nowhere as Save hid, and Keep Editing put them on the section tab.
TEST_F(SongsTagEditorTest, TheKeysStayOnTheFieldsAndGoBackToTheRowThatOpenedTheEditor)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(settle([&] { return table().rows().trackAt(3) != nullptr; }));
    table().setFocus(Qt::TabFocusReason);
    table().setCurrentIndex(table().model()->index(3, 1));
    const qint64 id = table().rows().trackAt(3)->id;
    const QList<TrackListMenuItem> items = table().contextMenuItems(3);
    TrackListMenuItem::find(items, {u"Edit Track Metadata\u2026"_qs})->action();
    TrackMetadataEditorView* sheet = root->metadataEditorSheet();
    ASSERT_TRUE(sheet && QTest::qWaitForWindowExposed(sheet));
    QLineEdit* title = sheet->field(u"Title"_qs);
    ASSERT_TRUE(settle([&] { return title && title->hasFocus(); }));
    QTest::keyClick(title, Qt::Key_End);
    QTest::keyClicks(title, u" Edited"_qs);
    ASSERT_TRUE(sheet->footer()->isVisible());
    const auto inForm = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && sheet->form()->isAncestorOf(focus) && !sheet->sectionPicker()->isAncestorOf(focus);
    };

    sheet->sectionPicker()->button(MetadataEditorFieldSection::tags)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), title) << "after the section tabs";
    sheet->cancelButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sheet->cancelButton(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(inForm()) << "before Cancel: " << QApplication::focusWidget()->metaObject()->className();
    // The saved track's form is built anew: the field is known by its name.
    const auto name = [](QWidget* widget) {
        return widget ? QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name) : u"nothing"_qs;
    };
    const QString lastField = name(QApplication::focusWidget());

    sheet->saveButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sheet->saveButton(), Qt::Key_Space);
    // The spinner's least time, the tick, then Save goes with the footer.
    ASSERT_TRUE(settle([&] {
        scheduler.advance(0.05);
        return !sheet->footer()->isVisible();
    }));
    EXPECT_TRUE(inForm() && name(QApplication::focusWidget()) == lastField)
        << "after Save the keys are on " << qPrintable(name(QApplication::focusWidget())) << ", not on " << qPrintable(lastField);
    EXPECT_TRUE(sqlite(u"SELECT title FROM tracks WHERE id = %1"_qs.arg(id)).endsWith(u" Edited"_qs));

    title = sheet->field(u"Title"_qs);
    ASSERT_TRUE(title);
    title->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(title, u"!"_qs);
    QTest::keyClick(title, Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return sheet->discardQuestion() && sheet->discardQuestion()->isVisible(); }));
    QTest::keyClick(sheet->discardQuestion(), Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return !sheet->discardQuestion(); }));
    sheet->activateWindow(); // the window manager's part as the question closes
    EXPECT_TRUE(settle([&] { return QApplication::focusWidget() == title; }))
        << "Keep Editing left the keys on " << qPrintable(name(QApplication::focusWidget()));

    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return sheet->discardQuestion() != nullptr; }));
    for (QAbstractButton* button : sheet->discardQuestion()->buttons())
        if (button->text() == u"Discard")
            QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return root->metadataEditorSheet() == nullptr; }));
    window.activateWindow(); // the window manager's part as the editor closes
    EXPECT_TRUE(settle([&] { return QApplication::focusWidget() == &table(); }))
        << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    EXPECT_EQ(table().currentIndex().row(), 3);
}

} // namespace metadata_editor_sheet_tests
