#include "KavroApp/Support/WindowPlacement.h"
#include "KavroApp/Support/WindowFrameOnScreen.h"

#include <algorithm>
#include <QCursor>
#include <QEvent>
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
    // A window the theme draws itself has no frame of the window manager's around it: it is centred
    // on the parent's whole frame as it stands on the screen.
    const bool ownFrame = window->windowFlags().testFlag(Qt::FramelessWindowHint);
    if (parent && parent->isVisible() && !ownFrame) {
        const QRect outer = parent->frameGeometry(), inner = parent->geometry();
        // Side borders are alike; the platform's reading of them can come split unevenly (2 + 0 for
        // 1 + 1), which would put one border past the area's edge.
        const int side = std::max(inner.left() - outer.left(), outer.right() - inner.right());
        frame = QMargins(side, inner.top() - outer.top(), side, outer.bottom() - inner.bottom());
    }
    const QRect over = !(parent && parent->isVisible()) ? available
        : ownFrame                                      ? WindowFrameOnScreen::frameOrEstimate(*parent->window())
                                                        : parent->geometry();
    QRect placed = centredInside(window->size(), window->minimumSize(), over, available, frame);
    // A window shrunk to the whole width (or height) keeps one border more to each side: a window
    // manager may place its frame where its content was asked (openbox does for such a window),
    // which would put the far border past the area's edge.
    if (placed.width() >= available.width() - frame.left() - frame.right() && placed.width() > 2 * frame.left() + 1)
        placed.adjust(frame.left(), 0, -frame.right(), 0);
    if (placed.height() >= available.height() - frame.top() - frame.bottom() && placed.height() > 2 * frame.bottom() + 1)
        placed.adjust(0, 0, 0, -frame.bottom() - frame.top());
    // A minimum larger than the screen would push the window off it again.
    window->setMinimumSize(window->minimumSize().boundedTo(placed.size()));
    window->setGeometry(placed); // the content area (move() would place the frame)
}

namespace {
class PlaceWhenShown final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Sent before the window maps, its size already laid out.
        if (event->type() == QEvent::Show && watched == parent()) {
            auto* dialog = static_cast<QWidget*>(watched);
            placeOver(dialog, dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr);
        }
        return false;
    }
};
} // namespace

void placeOverParentWhenShown(QWidget* dialog)
{
    dialog->installEventFilter(new PlaceWhenShown(dialog));
}

} // namespace kavro::WindowPlacement
