// Pages opened from the keys in the live browse area: the focus lands on the page's first named
// control, once the page has built it, and the ring is drawn round it.
#include "KavroApp/Artists/ArtistGridCell.h"
#include "KavroApp/Artists/ArtistGridView.h"
#include "KavroApp/LibraryWindowTest.h"
#include "KavroApp/Model/ListKeys.h"
#include "KavroApp/Support/PageFocus.h"
#include "KavroApp/Support/ScrollAreaFocus.h"
#include "KavroApp/Theme/KeyboardFocusRing.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace kavro;

namespace {

class PageFocusTest : public test::LibraryWindowTest {};

TEST_F(PageFocusTest, AnArtistsPageOpenedFromTheKeysFocusesItsFirstNamedControlRinged)
{
    // As the main window does for the process.
    ScrollAreaFocus::install();
    KeyboardFocusRing::install();
    seedTrack(u"One"_qs, u"First"_qs);
    seedTrack(u"Two"_qs, u"Second"_qs);
    model->loadBrowseContentFromDatabase();
    showRouter();
    router->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(router.get()));
    model->selectSection(LibraryNavigation::Section::artists, true);
    ArtistGridView* grid = nullptr;
    ASSERT_TRUE(settle([&] { return (grid = router->findChild<ArtistGridView*>()) && grid->isVisible(); }));
    ArtistGridCell* tile = nullptr;
    ASSERT_TRUE(settle([&] {
        const auto cells = grid->findChildren<ArtistGridCell*>();
        tile = cells.isEmpty() ? nullptr : cells.first();
        return tile && tile->isVisible();
    }));
    tile->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tile->hasFocus());

    QTest::keyClick(tile, Qt::Key_Return);
    const auto named = [](QWidget* w) { return !QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).isEmpty(); };
    QWidget* focus = nullptr;
    const bool landed = settle([&] {
        focus = QApplication::focusWidget();
        return model->navigation.drill() && focus && focus->isVisible() && !grid->isAncestorOf(focus) && named(focus)
               && model->navigation.drillContext() && model->navigation.drillContext()->tracks.size() == 2;
    });
    ASSERT_TRUE(landed) << "the page opened with the focus on "
                        << (focus ? focus->metaObject()->className() + (u" "_qs + focus->objectName()).toStdString() : "nothing");
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), focus) << "the focus moved off the page's first control as it built";
    const auto* ring = router->findChild<QWidget*>(u"keyboardFocusRing"_qs);
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible()) << "the page opened with its focus drawn nowhere";
    EXPECT_TRUE(ring->geometry().contains(focus->mapTo(router.get(), focus->rect().center())));
}

// A window's chosen control is focused again once the window is active, to draw it; a field
// focused after the window opened (by the user, or a test) keeps the focus untouched: a focus
// taken and given back closes the suggestions it shows.
TEST(PageFocus, ALateActivationLeavesAFieldFocusedSinceTheWindowOpened)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* title = new QLineEdit;
    auto* artist = new QLineEdit;
    layout->addWidget(title);
    layout->addWidget(artist);
    window.show(); // its activation still to come
    ASSERT_FALSE(window.isActiveWindow());
    PageFocus::enter(&window);
    ASSERT_EQ(window.focusWidget(), title);
    artist->setFocus(Qt::OtherFocusReason);
    struct Counter : QObject {
        int lost = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            lost += event->type() == QEvent::FocusOut;
            return false;
        }
    } counter;
    artist->installEventFilter(&counter);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // After the turn on which the activation's own focus would be given again.
    bool turned = false;
    QTimer::singleShot(0, &window, [&] { turned = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return turned; }));
    EXPECT_TRUE(artist->hasFocus());
    EXPECT_EQ(counter.lost, 0) << "the field focused since lost the focus once the window was active";
}

} // namespace

namespace {

// Where the keys go when their list changes: the same item wherever it moved, else the first item
// after it still listed, else the last one before it, else none.
TEST(ListKeys, TheKeysGoToTheirItemElseTheNextStillListedElseThePrevious)
{
    struct Case {
        const char* what;
        QStringList before;
        QString on;
        QStringList after;
        std::optional<qsizetype> index;
    };
    const QStringList abcde{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"e"_qs};
    for (const Case& each : {
             Case{"kept, moved", abcde, u"c"_qs, {u"c"_qs, u"a"_qs, u"b"_qs}, 0},
             Case{"removed: the next", abcde, u"b"_qs, {u"a"_qs, u"c"_qs, u"d"_qs, u"e"_qs}, 1},
             Case{"removed with the rows after it: the first after them", abcde, u"b"_qs, {u"a"_qs, u"e"_qs}, 1},
             Case{"inside a removed block: the first after the block", abcde, u"c"_qs, {u"a"_qs, u"e"_qs}, 1},
             Case{"the last removed: the previous", abcde, u"e"_qs, {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}, 3},
             Case{"the last ones removed: the last before them", abcde, u"d"_qs, {u"a"_qs, u"b"_qs}, 1},
             Case{"the next moved before the previous", abcde, u"b"_qs, {u"c"_qs, u"a"_qs}, 0},
             Case{"all removed", abcde, u"b"_qs, {}, std::nullopt},
             Case{"on an item the list never held", abcde, u"x"_qs, {u"a"_qs}, std::nullopt},
         }) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(ListKeys::indexAfterChange(each.before, each.on, each.after), each.index);
    }
}

} // namespace

