// The Equalizer window in both modes and the compact popover over the extras strip, for the
// screenshot tool. Main thread.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

// Graph mode with the Warmth preset and the selected band's callout pinned.
QWidget* showEqualizerGraph(KavroApp& app);
// Band mode with the curve card shown.
QWidget* showEqualizerBand(KavroApp& app);
// Band mode with the equaliser off: the faded columns, no input.
QWidget* showEqualizerBandOff(KavroApp& app);
// The main window with the extras strip open and the Equalizer tile's popover over it.
QWidget* showEqualizerPopover(KavroApp& app);

} // namespace kavro
