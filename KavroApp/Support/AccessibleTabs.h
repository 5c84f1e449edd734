// A row or column of checkable buttons that switches what shows under it (a window's sections), as
// the keys and a screen reader meet it: a tab list with a name, its buttons tabs named by their
// texts, the shown one selected. One tab is shown at a time (a click or Space on it keeps it shown);
// the list is one Tab stop, on the shown tab; the arrows show the tab before or after it, Return
// shows the focused one, and Ctrl+Tab / Ctrl+PageDown (with Shift / Ctrl+PageUp: back) show the next
// from anywhere in the list's window, going round. Main thread.
#pragma once

#include <QList>

class QAbstractButton;
class QString;
class QWidget;

namespace kavro::AccessibleTabs {

// Once the list holds its tabs; a tab's later checks are told to the reader as its selection. The
// window-wide keys act within keysScope (the list's window when null). A tab shows its section by
// its click.
void follow(QWidget* list, const QString& name, const QList<QAbstractButton*>& tabs, QWidget* keysScope = nullptr);

} // namespace kavro::AccessibleTabs
