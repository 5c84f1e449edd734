/*
 * Checks that hovering pushes one override cursor and that leaving, hiding or destroying the
 * target pops it again. Events are sent straight to a plain QObject, so no window or real pointer
 * takes part. The override stack belongs to the whole application, so each test must leave it
 * empty or the next depth count is off.
 */
#include "KavroTheme/PointerHandHover.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

using namespace kavro;

namespace {

int overrideDepth()
{
    // Counts the stack by popping it, then restores it.
    QList<QCursor> popped;
    while (QGuiApplication::overrideCursor()) {
        // Cursors come off top first. Prepending puts the bottom one first, so pushing them in
        // list order rebuilds the same stack.
        popped.prepend(*QGuiApplication::overrideCursor());
        QGuiApplication::restoreOverrideCursor();
    }
    for (const QCursor& c : popped)
        QGuiApplication::setOverrideCursor(c);
    return int(popped.size());
}

void send(QObject* target, QEvent::Type type)
{
    QEvent event(type);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

TEST(PointerHandHover, PushesOncePerHoverAndPopsOnlyWhatItPushed)
{
    QObject target;
    CursorContinuousHover* hover = pointerHandContinuousHover(&target);
    send(&target, QEvent::Leave); // nothing pushed: nothing popped
    EXPECT_EQ(overrideDepth(), 0);

    send(&target, QEvent::Enter);
    send(&target, QEvent::HoverMove);
    send(&target, QEvent::HoverMove);
    EXPECT_EQ(overrideDepth(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    send(&target, QEvent::Leave);
    send(&target, QEvent::Leave);
    EXPECT_EQ(overrideDepth(), 0);
    EXPECT_FALSE(hover->isPushed());

    // Hidden while hovered: popped.
    send(&target, QEvent::Enter);
    send(&target, QEvent::Hide);
    EXPECT_EQ(overrideDepth(), 0);
}

TEST(PointerHandHover, TargetGoingAwayWhileHoveredPops)
{
    {
        // The inner scope destroys the target without a Leave event.
        QObject target;
        cursorContinuousHover(&target, QCursor(Qt::OpenHandCursor));
        send(&target, QEvent::Enter);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::OpenHandCursor);
    }
    EXPECT_EQ(overrideDepth(), 0);
}
