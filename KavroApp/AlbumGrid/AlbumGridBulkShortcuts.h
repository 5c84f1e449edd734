// The keys of the bulk album actions. The menu bar's Controls menu owns one action per chord (two
// actions with one chord would be ambiguous); the bulk context menu and the selection bar only show
// the keys.
#pragma once

#include <QKeySequence>
#include <QString>

namespace kavro {

struct AlbumGridBulkShortcuts {
    static QKeySequence playSelected() { return QKeySequence(Qt::CTRL | Qt::Key_Return); }
    static QKeySequence shuffleSelected() { return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S); }
    static QKeySequence playNext() { return QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_N); }
    static QKeySequence playAfter() { return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q); }
    static QKeySequence removeSelected() { return QKeySequence(Qt::CTRL | Qt::Key_Backspace); }

    // The chord as menus show it ("Ctrl+Return").
    static QString text(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }
};

} // namespace kavro
