// Pointer input as the window system delivers it to widgets, for tests that drive live views.
#pragma once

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

} // namespace kavro::test
