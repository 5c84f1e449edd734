// The space bar plays and pauses anywhere in the application, except while the user types: one
// application event filter, installed once per process, turns a space press without Ctrl, Alt or
// Meta into PlaybackEngine::togglePlayPause() and swallows it, unless a focused button, tab or
// list entry takes Space itself. A held space toggles once: the
// auto-repeated presses are swallowed without toggling. Main thread.
#pragma once

#include "KavroApp/Support/AnswersSpace.h"

#include <Qt>

class QWidget;

namespace kavro {

class PlaybackEngine;

namespace PlayPauseSpaceHotkeyInstaller {

enum class Decision {
    pass,    // the press goes on to the widgets (and shortcuts) unchanged
    toggle,  // play/pause, and no widget sees the press
    swallow, // no widget sees the press, nothing toggles (an auto-repeat of a held space)
};

struct KeyFacts {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat = false;
    bool focusEditsText = false;
    bool menuOpen = false; // a popup (a menu) has the keyboard: space picks its item
    bool trackLoaded = false;
    bool focusTakesSpace = false; // the focused control acts on Space (a button, a tab, a list entry)
    bool underCard = false;       // a card, an alert or a modal dialog holds the keys: Space is its controls'
};
Decision decide(const KeyFacts& facts);

// Whether the widget takes typed text: an editable line edit, text edit, plain text edit, spin box
// or combo box.
bool editsText(const QWidget* widget);

// Whether the focused control acts on Space itself: a button or check box, a tab bar, or a control
// marked with the property takesSpaceProperty (a list whose entries Space picks).
bool takesSpace(const QWidget* widget);

// Installs the filter on the application the first time; later calls do nothing, so a press
// toggles once however often the root view appears. The engine of the first call is the one
// toggled.
void installIfNeeded(PlaybackEngine& engine);
bool isInstalled();

} // namespace PlayPauseSpaceHotkeyInstaller
} // namespace kavro
