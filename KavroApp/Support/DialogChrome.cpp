#include "KavroApp/Support/DialogChrome.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWindow>

#include <algorithm>

#include "KavroApp/Support/WindowFrameOnScreen.h"
#include "KavroTheme/ThemeStyles.h"

namespace kavro::DialogChrome {

namespace {

constexpr char kEdgeName[] = "dialogCardEdge";

QPainterPath cardPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    return path;
}

// The card's hairline, drawn above the dialog's content in the palette's border colour (a scheme
// switch repaints it), and the rounded outline the window takes. It lets every click through.
class CardEdge final : public QWidget {
public:
    explicit CardEdge(QDialog* dialog) : QWidget(dialog)
    {
        setObjectName(QString::fromLatin1(kEdgeName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        dialog->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window) {
            if (event->type() == QEvent::Expose && m_adoptOnExpose && m_window->isExposed()) {
                m_adoptOnExpose = false;
                adoptServerPosition();
            }
            return false;
        }
        auto* dialog = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Resize:
            follow();
            break;
        case QEvent::Show:
            follow();
            // A flag change makes the dialog a new native window: each show watches the one it has.
            if (dialog->isWindow() && dialog->windowHandle()) {
                if (m_window != dialog->windowHandle()) {
                    if (m_window)
                        m_window->removeEventFilter(this);
                    m_window = dialog->windowHandle();
                    m_window->installEventFilter(this);
                }
                m_adoptOnExpose = true;
            }
            break;
        case QEvent::MouseButtonPress:
            // The card's own background stands for a title bar: a press there moves the window.
            if (auto* press = static_cast<QMouseEvent*>(event); press->button() == Qt::LeftButton && dialog->isWindow()
                && dialog->windowHandle() && dialog->childAt(press->position().toPoint()) == nullptr) {
                dialog->windowHandle()->startSystemMove();
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(cardPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    }

private:
    // A card has no frame of the window manager's, and the report of where the window manager put
    // it can be read while its invisible frame still stands at the screen's corner: Qt's window then
    // keeps that corner (the widget keeps its place), and the screen reader's boxes and the popups
    // opened from the card land there. By its first exposure every report of the mapping has been
    // read, so the window takes back the place the server holds.
    void adoptServerPosition()
    {
        const std::optional<QRect> onScreen = WindowFrameOnScreen::frame(*parentWidget());
        if (onScreen && m_window->position() != onScreen->topLeft())
            m_window->setPosition(onScreen->topLeft());
    }

    void follow()
    {
        auto* dialog = parentWidget();
        setGeometry(dialog->rect());
        raise();
        // A window with no compositor behind it cannot be see-through: its corners are cut away.
        if (dialog->isWindow())
            dialog->setMask(QRegion(cardPath(QRectF(dialog->rect())).toFillPolygon().toPolygon()));
        else
            dialog->clearMask();
    }

    QPointer<QWindow> m_window;
    bool m_adoptOnExpose = false;
};

} // namespace

void apply(QDialog* dialog)
{
    if (!dialog)
        return;
    // Set only when they differ: new flags hide a window that shows. A message box made window-modal
    // turns itself into a sheet with the stock flags, so an alert sets them again as it shows.
    const Qt::WindowFlags flags = Qt::Dialog | Qt::FramelessWindowHint;
    if (dialog->isWindow() && dialog->windowFlags() != flags) // a dialog placed inside a page stays there
        dialog->setWindowFlags(flags);
    dialog->setFont(ThemeStyles::font(TextStyle::Body));
    // By name: the edge declares no meta-object of its own, which a typed search would need.
    if (!dialog->findChild<QWidget*>(QString::fromLatin1(kEdgeName), Qt::FindDirectChildrenOnly))
        new CardEdge(dialog);
    QLayout* layout = dialog->layout();
    if (qobject_cast<QMessageBox*>(dialog)) {
        // A message box makes its layout again, with the style's margins, whenever its text, icon or
        // buttons change: the rest of the room is the box's own margin, which stays.
        const QMargins inner = layout ? layout->contentsMargins() : QMargins();
        dialog->setContentsMargins(std::max(0, kContentMargins.left() - inner.left()), std::max(0, kContentMargins.top() - inner.top()),
                                   std::max(0, kContentMargins.right() - inner.right()),
                                   std::max(0, kContentMargins.bottom() - inner.bottom()));
    } else if (layout) {
        layout->setContentsMargins(kContentMargins);
        layout->setSpacing(kSpacing);
    }
}

bool framedByWindowManager(const QWidget& window)
{
    return window.isWindow() && !window.windowFlags().testFlag(Qt::FramelessWindowHint);
}

} // namespace kavro::DialogChrome
