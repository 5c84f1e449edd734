// The floating widget's sheet: its peeks, the open bar, the bar with its volume panel, and the card,
// in the light scheme and the dark one side by side, over the playing demo track.
#pragma once

class QWidget;

namespace kavro {
class KavroApp;
}

QWidget* makeFlowWidgetSheet(kavro::KavroApp& app);
