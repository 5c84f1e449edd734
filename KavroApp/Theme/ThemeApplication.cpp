/*
 * Turns theme tokens and a scheme into a QPalette and sets it, with the body font, on one window
 * or on the whole application. Windows, the application and tooltips all get their colours from
 * palette(), so a role changed there reaches all three. A window passed to follow() is themed at
 * once and again on each tokensChanged.
 */
#include "KavroApp/Theme/ThemeApplication.h"

#include <QApplication>
#include <QToolTip>

#include "KavroApp/Support/DisabledOpacity.h"
#include "KavroApp/Theme/ThemeController.h"

#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

#include <QWidget>

namespace kavro::ThemeApplication {

QPalette palette(const ThemeTokens& tokens, ColorScheme scheme)
{
    QPalette palette;
    // The tinted material goes to AlternateBase only; Base, Button and ToolTipBase take the plain
    // tokens.surface.
    const QColor surface = ThemeStyles::tint(Material::Regular, tokens, scheme);
    // Disabled is left out because it is copied from Active further down, so this loop has to run
    // first.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, tokens.background);
        palette.setColor(group, QPalette::WindowText, tokens.foreground);
        palette.setColor(group, QPalette::Base, tokens.surface);
        palette.setColor(group, QPalette::AlternateBase, surface);
        palette.setColor(group, QPalette::Text, tokens.foreground);
        palette.setColor(group, QPalette::Button, tokens.surface);
        palette.setColor(group, QPalette::ButtonText, tokens.foreground);
        palette.setColor(group, QPalette::PlaceholderText, tokens.muted);
        palette.setColor(group, QPalette::Highlight, tokens.accentSelectionBackground);
        palette.setColor(group, QPalette::HighlightedText, tokens.foreground);
        palette.setColor(group, QPalette::Link, tokens.accent);
        palette.setColor(group, QPalette::Mid, tokens.border);
        palette.setColor(group, QPalette::ToolTipBase, tokens.surface);
        palette.setColor(group, QPalette::ToolTipText, tokens.foreground);
    }
    // A disabled control keeps the theme's colours (left alone it takes Qt's stock grey and blue)
    // and only its text goes muted (selected text too); a hint, muted already, fades further.
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        palette.setColor(QPalette::Disabled, QPalette::ColorRole(role), palette.color(QPalette::Active, QPalette::ColorRole(role)));
    // Has to follow the copy above, which would otherwise put the full foreground colour back on
    // these roles.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, tokens.muted);
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, withOpacity(tokens.muted, kDisabledControlOpacity));
    return palette;
}

void apply(QWidget* window, const ThemeTokens& tokens, ColorScheme scheme)
{
    if (!window)
        return;
    ThemeAssets::ensureFontsLoaded();
    window->setPalette(palette(tokens, scheme));
    window->setFont(ThemeStyles::font(TextStyle::Body));
}

void follow(QWidget* window, ThemeController& theme)
{
    if (!window)
        return;
    apply(window, theme.tokens(), theme.colorScheme());
    // The signal reports later changes only, hence the direct apply first. With the window as
    // context object, Qt drops the connection when the window is destroyed, so the captured
    // pointer is not used after that. A second follow() on the same window adds a second
    // connection, and each change is then applied twice.
    QObject::connect(&theme, &ThemeController::tokensChanged, window,
                     [window](const ThemeTokens& tokens, ColorScheme scheme) { apply(window, tokens, scheme); });
}

void applyToApplication(const ThemeTokens& tokens, ColorScheme scheme)
{
    ThemeAssets::ensureFontsLoaded();
    QApplication::setPalette(palette(tokens, scheme));
    QApplication::setFont(ThemeStyles::font(TextStyle::Body));
    // Tooltips take their font and colours from the platform's own entries, not the application's.
    QToolTip::setPalette(palette(tokens, scheme));
    QToolTip::setFont(ThemeStyles::font(TextStyle::Body));
}

} // namespace kavro::ThemeApplication
