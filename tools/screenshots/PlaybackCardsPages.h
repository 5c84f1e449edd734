// The cards and pieces around the playback bar: the large artwork and the failure card over the
// main window, and the bar style preview in both styles.
#pragma once

class QWidget;

namespace kavro {
class KavroApp;
}

// The main window with the playing track's large artwork open (and the extras strip above the bar).
QWidget* showLargeArtwork(kavro::KavroApp& app, bool withExtras = false);
// The main window with the failure card of the playing track open.
QWidget* showPlaybackFailure(kavro::KavroApp& app);
// The main window with the extras strip open above the bar, held open until released.
QWidget* showExtrasStrip(kavro::KavroApp& app);
// Lets a strip held open for its shot close by itself again.
void releaseExtrasStrip(kavro::KavroApp& app);
// The bar style preview, bar and compact side by side, with nothing playing (the sample).
QWidget* makeBarStylePreviewPage(kavro::KavroApp& app);
