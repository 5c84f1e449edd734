// The screenshot tool's look-over of each surface it photographs: a walk over the live widget tree
// that files one line per fault (the widget's object path and text), so a shot that looks finished
// but is not fails the run.
#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace kavro::WidgetAudit {

// Off: walk() files nothing (a run that only proves the photographs are made).
void setWalking(bool on);
bool walking();
// The shot and the state (size, scheme) the faults found next are filed under.
void beginShot(const QString& name, const QString& state);
// Walks every visible widget of `root`'s window and files what is wrong with it.
void walk(QWidget* root);
// `widget->grab(rect)` after a walk of its window: composed shots photograph windows they hide again.
QPixmap auditedGrab(QWidget* widget, const QRect& rect = QRect(QPoint(0, 0), QSize(-1, -1)));
// Every fault filed so far, one line each, in the order found.
QStringList faults();

} // namespace kavro::WidgetAudit
