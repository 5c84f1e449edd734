/*
 * Gives a window two shortcuts that close it, and an event filter that closes it on Escape. All
 * three go through QWidget::close, so the window's close event can still refuse.
 */
#include "KavroApp/Support/WindowCloseKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace kavro::WindowCloseKeys {

namespace {

// Sees the key presses the window's controls left: an Escape that reaches the window itself.
class EscapeCloses final : public QObject {
public:
    explicit EscapeCloses(QWidget& window) : QObject(&window), m_window(&window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out and does not count as a modifier; Shift+Escape does, and
        // passes through.
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (m_window->isFullScreen())
            return false; // Escape leaves full screen first
        m_window->close();
        return true;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

void install(QWidget& window)
{
    // Two equal shortcuts in one window are ambiguous to Qt, which then does not emit activated,
    // so a second install must add none.
    if (window.property("kavroCloseKeys").toBool())
        return;
    window.setProperty("kavroCloseKeys", true);
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::ALT | Qt::Key_F4)}) {
        auto* shortcut = new QShortcut(keys, &window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &window, &QWidget::close);
    }
    window.installEventFilter(new EscapeCloses(window));
}

} // namespace kavro::WindowCloseKeys
