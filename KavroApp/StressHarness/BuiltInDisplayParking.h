// Where the resize stress measures: the machine's built-in display (a screen named eDP…, LVDS… or
// DSI…; else, with two screens or more, the densest and then the smallest; else the primary), the
// window parked there at about 55 % of its visible area, anchored 12 points in from its top-left
// corner, and the report of where the window ended up. Also the first packing check of a section
// before a suite runs. Main thread.
#pragma once

#include <optional>
#include <QList>
#include <QRectF>
#include <QString>

#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Support/MainTask.h"

class QAbstractScrollArea;
class QScreen;
class QWidget;

namespace kavro::BrowseGridResizeStress {

struct ScreenInfo {
    QString name;
    double scale = 1;
    QRectF geometry;
};
// The index of the built-in screen in the list (primary: the main screen's index).
std::optional<qsizetype> builtInScreenIndex(const QList<ScreenInfo>& screens, std::optional<qsizetype> primary);
QScreen* builtInScreen();
// The visible frame of the built-in screen, else of the primary one, else the fallback.
QRectF stressVisibleFrame(const QRectF& fallback);

QRectF topLeftAnchoredFrame(const QSizeF& size, const QRectF& visible);
QSizeF parkTargetSize(const QRectF& visible);

QString parkOnBuiltInDisplaySync(QWidget* window, bool force);
MainTask<QString> ensureOnBuiltInDisplay(QWidget* window);
// At window bind while the master switch is on: out of full screen, then parked.
void parkOnBuiltInDisplayNow(QWidget* window);

// The scroll area under the widget whose document is tallest (the first of equals).
QAbstractScrollArea* deepestContentScrollView(QWidget* root);

// The first packing width of the section against the window's content width; false when the run
// must end (the packing was undersized: the verdict is written and the application asked to quit).
MainTask<bool> assertInitialPackingWidth(QWidget* window, LibraryNavigation::Section section);
// Asks the application to end with status 1 after a check failed the run.
void endRunWithFailure();

} // namespace kavro::BrowseGridResizeStress
