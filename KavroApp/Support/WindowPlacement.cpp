#include "KavroApp/Support/WindowPlacement.h"

#include <algorithm>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kavro::WindowPlacement {

QRect centredInside(QSize size, QSize minimum, const QRect& over, const QRect& available, const QMargins& frame)
{
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    size = size.expandedTo(minimum).boundedTo(room);
    QRect content(QPoint(), size);
    content.moveCenter(over.center());
    const int left = available.left() + frame.left();
    const int top = available.top() + frame.top();
    const int right = available.left() + available.width() - frame.right() - size.width();
    const int bottom = available.top() + available.height() - frame.bottom() - size.height();
    content.moveTo(std::clamp(content.x(), left, std::max(left, right)), std::clamp(content.y(), top, std::max(top, bottom)));
    return content;
}

void placeOver(QWidget* window, const QWidget* parent)
{
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QMargins frame;
    if (parent && parent->isVisible()) {
        const QRect outer = parent->frameGeometry(), inner = parent->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    const QRect over = parent && parent->isVisible() ? parent->geometry() : available;
    const QRect placed = centredInside(window->size(), window->minimumSize(), over, available, frame);
    // A minimum larger than the screen would push the window off it again.
    window->setMinimumSize(window->minimumSize().boundedTo(placed.size()));
    window->setGeometry(placed); // the content area (move() would place the frame)
}

} // namespace kavro::WindowPlacement
