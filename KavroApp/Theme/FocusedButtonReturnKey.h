// Return and Enter press the focused button, as Space does: Qt clicks a push button on Return only
// when it is a dialog's default or auto-default, and passes it on otherwise, so a dialog pressed
// its default (Return on a focused "Cancel" saved) and a page's button did nothing. One filter,
// installed once for the process, takes the key when the focused button let it pass and clicks
// that button; a dialog's default acts only while the focus is on no button. Check boxes and
// radio buttons keep Qt's way (Return presses the default). Main thread.
#pragma once

namespace kavro::FocusedButtonReturnKey {

void install();

} // namespace kavro::FocusedButtonReturnKey
