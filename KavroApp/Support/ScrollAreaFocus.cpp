#include "KavroApp/Support/ScrollAreaFocus.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollArea>

namespace kavro::ScrollAreaFocus {

namespace {

class Filter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            apply(static_cast<QWidget*>(watched));
        // Seen before the widget takes the key: the focus it moves comes while the key is delivered.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            m_tabKey = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        } else if (event->type() == QEvent::KeyRelease) {
            m_tabKey = false;
        }
        // Only a Tab the user pressed: a focused control disabled (Analyze while it runs) hands the
        // focus on with the Tab reason too, and the page must not jump to where it lands.
        if (event->type() == QEvent::FocusIn && watched->isWidgetType() && m_tabKey)
            showFocused(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
        return false;
    }

private:
    bool m_tabKey = false;

    // Qt scrolls an area to the next control only when Tab starts inside it: Tab from a control
    // outside (a sheet's buttons below its form) left the focus on one scrolled out of sight.
    static void showFocused(QWidget* focused, Qt::FocusReason reason)
    {
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            return;
        for (QWidget* w = focused->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
            // A control, not a pane as tall as the page (a grid keeps its own place on screen).
            if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() && area->widget() != focused
                && area->widget()->isAncestorOf(focused) && focused->height() <= area->viewport()->height())
                area->ensureWidgetVisible(focused);
    }
};

} // namespace

void apply(QWidget* widget)
{
    // Item views, grids and text edits are abstract scroll areas that use the keys themselves: only
    // the holder of a page is meant here. Qt gives it StrongFocus.
    auto* area = qobject_cast<QScrollArea*>(widget);
    if (area && area->focusPolicy() == Qt::StrongFocus && area->accessibleName().isEmpty())
        area->setFocusPolicy(Qt::NoFocus);
}

void install()
{
    static const bool installed = [] {
        qApp->installEventFilter(new Filter(qApp));
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace kavro::ScrollAreaFocus
