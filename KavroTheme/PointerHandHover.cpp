/*
 * Watches a target's events and puts a cursor on the application's override stack while the
 * pointer is over it. That stack is shared by the whole application, so m_pushed pairs each push
 * with exactly one pop.
 */
#include "KavroTheme/PointerHandHover.h"

#include <QEvent>
#include <QGuiApplication>

namespace kavro {

CursorContinuousHover::CursorContinuousHover(QObject* target, QCursor cursor)
    : QObject(target), m_cursor(std::move(cursor))
{
    target->installEventFilter(this);
}

CursorContinuousHover::~CursorContinuousHover() { pop(); }

void CursorContinuousHover::push()
{
    // Enter, HoverEnter and repeated HoverMove events may all arrive in one visit; without this
    // test each would stack another cursor.
    if (m_pushed)
        return;
    QGuiApplication::setOverrideCursor(m_cursor);
    m_pushed = true;
}

void CursorContinuousHover::pop()
{
    if (!m_pushed)
        return;
    QGuiApplication::restoreOverrideCursor();
    m_pushed = false;
}

bool CursorContinuousHover::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        push();
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
    case QEvent::Hide:
        pop();
        break;
    default:
        break;
    }
    // The events are only observed; the target still receives them.
    return QObject::eventFilter(watched, event);
}

CursorContinuousHover* pointerHandContinuousHover(QObject* target)
{
    return cursorContinuousHover(target, QCursor(Qt::PointingHandCursor));
}

CursorContinuousHover* cursorContinuousHover(QObject* target, const QCursor& cursor)
{
    return new CursorContinuousHover(target, cursor);
}

} // namespace kavro
