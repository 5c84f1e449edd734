/*
 * Makes a plain widget work as a button for the keyboard and for assistive tools. The play keys
 * run through activate to the onPlay callback, and the menu keys emit the context menu signal, so
 * the card's owner supplies both behaviours.
 */
#include "KavroApp/Search/SearchBestResultCard.h"

#include "KavroApp/Support/ActivateButtonAccessible.h"
#include "KavroApp/Support/AnswersSpace.h"

#include <QAccessible>
#include <QKeyEvent>

namespace kavro {

namespace {

QAccessibleInterface* bestResultFactory(const QString&, QObject* object)
{
    if (auto* card = qobject_cast<SearchBestResultCard*>(object))
        return new ActivateButtonAccessible(card);
    // Qt asks installed factories about objects of other classes too; null leaves those to the
    // next one.
    return nullptr;
}

} // namespace

SearchBestResultCard::SearchBestResultCard(QWidget* parent) : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(bestResultFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::TabFocus);
    answersSpace(this);
}

void SearchBestResultCard::activate()
{
    if (onPlay)
        onPlay();
}

void SearchBestResultCard::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The keypad's Enter carries KeypadModifier and would otherwise fail the NoModifier test.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        activate();
        return;
    }
    if ((key == Qt::Key_F10 && mods == Qt::ShiftModifier) || (key == Qt::Key_Menu && mods == Qt::NoModifier)) {
        event->accept();
        Q_EMIT customContextMenuRequested(rect().center());
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kavro
