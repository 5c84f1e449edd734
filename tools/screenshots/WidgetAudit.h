// The screenshot tool's look-over of each surface it photographs: a walk over the live widget tree
// that files one line per fault (the widget's object path and text), so a shot that looks finished
// but is not fails the run.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>

class QMenu;
class QWidget;

namespace kavro::WidgetAudit {

// Off: walk() files nothing (a run that only proves the photographs are made).
void setWalking(bool on);
bool walking();
// The shot and the state (size, scheme) the faults found next are filed under.
void beginShot(const QString& name, const QString& state);
// Walks every visible widget of `root`'s window and files what is wrong with it.
void walk(QWidget* root);
// Files the first pixel where `switched` (the window as a light/dark switch left it, while open)
// differs from `fresh` (the same surface made in the new scheme), under the widget there. Places
// that changed between `switched` and `switchedLater` (the same window a walk later) move by
// themselves (a clock, a shimmer) and are not compared.
void checkSwitchedLikeFresh(QWidget* fresh, const QImage& switched, const QImage& switchedLater, const QImage& freshShot);
// `widget->grab(rect)` after a walk of its window: composed shots photograph windows they hide again.
QPixmap auditedGrab(QWidget* widget, const QRect& rect = QRect(QPoint(0, 0), QSize(-1, -1)));
// A prompt or alert before it is laid into a page: the theme's card, not a window in the window
// manager's frame (a title bar with minimise and maximise), its texts in the theme's font.
void checkDialogWindow(QWidget* dialog);
// A tooltip as it shows: the theme's card (not Qt's box outlined in the text colour), in its font.
void checkToolTip(QWidget* tip);
// An open menu: no disabled item reads as strong as an enabled one.
void checkMenu(QMenu* menu);
// Every fault filed so far, one line each, in the order found.
QStringList faults();

} // namespace kavro::WidgetAudit
