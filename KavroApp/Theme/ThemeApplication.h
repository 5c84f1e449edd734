// Puts the theme tokens on Qt widgets: a palette with the tokens' roles and Geist as the body font.
// Main thread.
#pragma once

#include "KavroTheme/ColorScheme.h"
#include "KavroTheme/ThemeTokens.h"

#include <QPalette>

class QWidget;

namespace kavro {
class ThemeController;
}

namespace kavro::ThemeApplication {

QPalette palette(const ThemeTokens& tokens, ColorScheme scheme);
// Palette and body font for the window and everything in it.
void apply(QWidget* window, const ThemeTokens& tokens, ColorScheme scheme);
// apply() now and again at each change of the theme, for the window's life: a dialog is a window of
// its own, and neither its parent's palette nor the application's reaches it once it has its own.
void follow(QWidget* window, ThemeController& theme);
// The application's own palette and font, which windows made later and popups (menus, dialogs,
// sheets) start from.
void applyToApplication(const ThemeTokens& tokens, ColorScheme scheme);

} // namespace kavro::ThemeApplication
