// The arrows on a button move the focus only along the button's row (the controls that share its
// parent): Qt hands an arrow pressed on a button in no exclusive group to the window's Tab order,
// so Left on a page's first button went on to the playback bar's Volume slider, and the next Left
// lowered the volume. At the row's end an arrow moves nothing; the button (and whatever watches its
// keys, a list that walks its rows) still sees it. One filter, installed once for the process.
// Main thread.
#pragma once

namespace kavro::ArrowKeyFocus {

void install();

} // namespace kavro::ArrowKeyFocus
