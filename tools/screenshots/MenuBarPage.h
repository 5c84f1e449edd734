// The main window with its "Controls" menu, or the track list view options sheet, open over it,
// painted into one picture.
#pragma once

class QWidget;

namespace kavro {
class KavroApp;
}

QWidget* showControlsMenu(kavro::KavroApp& app);
// Every menu of the menu bar opened in turn, in the scheme asked for, drawn over the window.
QWidget* showEveryMenu(kavro::KavroApp& app, bool dark);
// The main window with the track list view options sheet over it, as "View Options…" opens it.
QWidget* showTrackListOptionsSheet(kavro::KavroApp& app);
