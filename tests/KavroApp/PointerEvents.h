// Pointer input as the window system delivers it to widgets, for tests that drive live views.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>

namespace kavro::test {

// A double click as a widget receives one: press, release, press, double-click, release.
// (QTest::mouseDClick alone sends only the double-click event, which no real click does.)
inline void doubleClick(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mousePress(widget, button, {}, at);
    QTest::mouseRelease(widget, button, {}, at);
    QTest::mousePress(widget, button, {}, at);
    QTest::mouseDClick(widget, button, {}, at);
    QTest::mouseRelease(widget, button, {}, at);
}

// A right click as the window system delivers it (press, then the context menu event, then
// release); the popup menu it opened, else null. The widget's window must be shown.
inline QMenu* rightClickMenu(QWidget* widget, QPoint at)
{
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, widget->mapTo(window, at));
    QMenu* menu = nullptr;
    QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 3000);
    return menu;
}

// The menu's entry of that text, else null.
inline QAction* menuEntry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace kavro::test
