// The main window with its "Controls" menu open from the menu bar, painted into one picture.
#pragma once

class QWidget;

namespace kavro {
class KavroApp;
}

QWidget* showControlsMenu(kavro::KavroApp& app);
