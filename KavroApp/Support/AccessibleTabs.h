// A row or column of checkable buttons that switches what shows under it (a window's sections), as a
// screen reader meets it: a tab list with a name, its buttons tabs named by their texts, the checked
// one selected. The keys stay the buttons' own. Main thread.
#pragma once

#include <QList>

class QAbstractButton;
class QString;
class QWidget;

namespace kavro::AccessibleTabs {

// Once the list holds its tabs; a tab's later checks are told to the reader as its selection.
void follow(QWidget* list, const QString& name, const QList<QAbstractButton*>& tabs);

} // namespace kavro::AccessibleTabs
