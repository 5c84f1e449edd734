// The support build's badge over the main window, as that build shows it: Albums at a width, or Genres.
#pragma once

class QWidget;

namespace kavro {
class KavroApp;
}

QWidget* showSupportBadge(kavro::KavroApp& app, int width, bool genres);
// The badge is the support build's alone: every other shot is photographed without it.
void dropSupportBadge(kavro::KavroApp& app);
