// The app's alerts as the running app opens them: Return presses the default button, drawn
// prominent (the safe "Cancel" on a destructive question), Escape closes, and the box opens centred
// on the window it belongs to.
#include "KavroApp/Settings/GeneralSettingsPane.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroTheme/ThemePreferences.h"
#include "tests/KavroApp/RunningAppTest.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace kavro;

namespace {

// Each test gets its box from shownAlert, checks it while it is open, then sends the key or
// close() that ends it. The raw pointer is good until then, so nothing should read the box after
// closes().
class AlertTest : public test::RunningAppTest {
protected:
    // The visible alert named name (5 s at most).
    QMessageBox* shownAlert(const QString& name)
    {
        // Each round pumps Qt's events and the fixture's scheduler, so an alert opened from either
        // one is found.
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            // An empty name matches any visible message box, which is how the reset question is
            // found.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible() && (name.isEmpty() || box->objectName() == name))
                    return box;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            scheduler.runDue();
        }
        // Null after the time is up, so callers assert on the result before using it.
        return nullptr;
    }
    bool closes(QMessageBox* box)
    {
        // A box may be hidden or deleted as it closes. The QPointer turns null on deletion, so
        // both count as closed and a deleted box is not touched.
        const QPointer<QMessageBox> guard(box);
        return QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, 3000);
    }
    static void expectCentredOn(const QWidget* box, const QWidget* over)
    {
        // geometry() is relative to the parent for a child widget, so the two centres compare
        // rightly when both arguments are top-level windows.
        const QPoint offset = box->geometry().center() - over->geometry().center();
        EXPECT_LE(std::abs(offset.x()), 4) << offset.x();
        EXPECT_LE(std::abs(offset.y()), 4) << offset.y();
    }
    // Judged by the style sheet naming a background; a null button counts as not prominent.
    static bool drawnProminent(const QPushButton* button) { return button && button->styleSheet().contains(u"background"_qs); }
};

TEST_F(AlertTest, ADestructiveQuestionDefaultsToCancelAndNeitherReturnNorEscapeRunsIt)
{
    QWidget* settingsWindow = app->openWindow(u"settings"_qs);
    ASSERT_TRUE(settingsWindow);
    // findChild does not look at the widget it is called on, so the cast covers a window that is
    // itself the SettingsWindow and the search one that holds it.
    auto* settingsView = qobject_cast<SettingsWindow*>(settingsWindow);
    if (!settingsView)
        settingsView = settingsWindow->findChild<SettingsWindow*>();
    ASSERT_TRUE(settingsView);
    settingsView->view()->selectTab(SettingsTab::general);
    auto* general = settingsWindow->findChild<GeneralSettingsPane*>();
    ASSERT_TRUE(general);
    // The witness for the reset: after each key it must still read false, and a missing value
    // fails just as true does.
    settings.setBool(u"showRatingsOnTrackRow"_qs, false);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        // This needs a question that does not block: in a nested event loop click() would return
        // only after the box closed, and the key that closes it comes later.
        general->resetButton()->click();
        QMessageBox* box = shownAlert({});
        ASSERT_TRUE(box);
        ASSERT_TRUE(box->defaultButton());
        EXPECT_EQ(box->defaultButton()->text(), u"Cancel"_qs);
        EXPECT_TRUE(drawnProminent(box->defaultButton()));
        EXPECT_FALSE(drawnProminent(general->resetConfirmButton()));
        expectCentredOn(box, settingsWindow);
        // The key goes to the box, not to a button, so the dialog's own handling of Return and
        // Escape is what picks the answer.
        QTest::keyClick(box, key);
        EXPECT_TRUE(closes(box));
        EXPECT_EQ(settings.boolValue(u"showRatingsOnTrackRow"_qs), std::optional<bool>(false)) << "the reset ran";
    }
}

TEST_F(AlertTest, AnErrorAlertsOneButtonIsTheDefaultAndReturnOrEscapeClosesIt)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        // The test never creates "Gone" under the root, so the add fails in both rounds and raises
        // an alert for each key.
        app->library().addLibraryFolder(root.filePath(u"Gone"_qs));
        QMessageBox* box = shownAlert(u"libraryErrorAlert"_qs);
        ASSERT_TRUE(box);
        ASSERT_TRUE(box->defaultButton());
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok));
        EXPECT_TRUE(drawnProminent(box->defaultButton()));
        expectCentredOn(box, window);
        QTest::keyClick(box, key);
        EXPECT_TRUE(closes(box));
    }
}

// A name quoted from the library is shown as typed: markup in it hides nothing of the sentence.
TEST_F(AlertTest, AQuotedNameHoldingMarkupIsShownAsPlainText)
{
    // Qt's automatic text format can take such a tag for rich text; drawn as markup, the unclosed
    // span would turn what follows tiny and white.
    const QString name = u"Gone<span style=font-size:1px;color:#fff>"_qs;
    app->library().addLibraryFolder(root.filePath(name));
    QMessageBox* box = shownAlert(u"libraryErrorAlert"_qs);
    ASSERT_TRUE(box);
    const QList<QLabel*> labels = box->findChildren<QLabel*>();
    // text() gives back the raw string in any format, so finding the name proves nothing yet; the
    // format check after it does.
    const auto quoting = std::find_if(labels.cbegin(), labels.cend(), [&](const QLabel* l) { return l->text().contains(name); });
    ASSERT_NE(quoting, labels.cend()) << box->text().toStdString();
    EXPECT_EQ((*quoting)->textFormat(), Qt::PlainText);
    // No filled label may be left to guess its format from its content, the ones without the name
    // included.
    for (const QLabel* label : labels)
        if (!label->text().isEmpty())
            EXPECT_NE(label->textFormat(), Qt::AutoText) << label->objectName().toStdString();
    box->close();
}

// Each scheme has an accent of its own: an alert open across a light/dark switch draws its default
// button in the new one.
TEST_F(AlertTest, AnOpenAlertsDefaultButtonTakesTheAccentOfASchemeSwitchedWhileItShows)
{
    // Starting in light makes the loop's first step, to dark, a real switch and its second a
    // switch back.
    settings.setString(AppearanceModes::storageKey, u"light"_qs);
    app->library().addLibraryFolder(root.filePath(u"Gone"_qs));
    QMessageBox* box = shownAlert(u"libraryErrorAlert"_qs);
    ASSERT_TRUE(box);
    QAbstractButton* ok = box->defaultButton();
    ASSERT_TRUE(ok);
    for (const QString& scheme : {u"dark"_qs, u"light"_qs}) {
        SCOPED_TRACE(scheme.toStdString());
        settings.setString(AppearanceModes::storageKey, scheme);
        // The switch has landed once the box's own palette has turned, a window lightness below
        // 128 counting as dark. Reading the accent or the style sheet earlier could catch the old
        // scheme.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box->palette().color(QPalette::Window).lightness() < 128) == (scheme == u"dark"); }, 3000));
        const QColor accent = app->theme().tokens().accent;
        EXPECT_TRUE(ok->styleSheet().contains(accent.name(QColor::HexArgb))) << accent.name().toStdString() << " not in "
                                                                            << ok->styleSheet().toStdString();
        // What paints: the button's middle row holds the accent.
        const QImage shown = ok->grab().toImage();
        // The label and the button's edges take some of the row, so a quarter of its width is
        // enough: a button 80 pixels wide needs 20 in the accent.
        int accentPixels = 0;
        for (int x = 0; x < shown.width(); ++x)
            accentPixels += QColor(shown.pixel(x, shown.height() / 2)).rgb() == accent.rgb();
        EXPECT_GE(accentPixels, shown.width() / 4);
    }
    box->close();
}

} // namespace
