// Shows a cursor while the pointer is over a widget or window: pushed once when the pointer enters,
// popped when it leaves, when the target hides, or when the helper goes; never popped unless
// pushed. The helper is a child of its target, so it goes with it. Main thread.
#pragma once

#include <QCursor>
#include <QObject>

namespace kavro {

class CursorContinuousHover final : public QObject {
    Q_OBJECT
public:
    CursorContinuousHover(QObject* target, QCursor cursor);
    ~CursorContinuousHover() override;

    bool isPushed() const { return m_pushed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void push();
    void pop();

    QCursor m_cursor;
    bool m_pushed = false;
};

// Installs the pointing-hand hover on the target (a QWidget or QWindow).
CursorContinuousHover* pointerHandContinuousHover(QObject* target);
CursorContinuousHover* cursorContinuousHover(QObject* target, const QCursor& cursor);

} // namespace kavro
