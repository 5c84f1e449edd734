// The smart playlist composer's building blocks on one page: the cover, the ten filter cards (one
// hovered), the tempo choices with Groovy selected, the active filters in two columns and the
// read-only rule chips of a playlist page.
#pragma once

class QWidget;

namespace kavro {
class KavroApp;
}

QWidget* makeSmartPlaylistFilterWidgetsPage(kavro::KavroApp& app);
