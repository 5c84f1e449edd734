// A shot's stage stands for a window of the app: its ground takes the theme's colour again at each
// light/dark switch, as that window's does. A palette set once would keep the scheme it was made in.
#pragma once

#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"

namespace kavro::shots {

inline void followGround(QWidget* stage, ThemeController& theme, QColor ThemeTokens::*ground)
{
    stage->setAutoFillBackground(true);
    const auto paint = [stage, ground](const ThemeTokens& tokens) {
        QPalette palette = stage->palette();
        palette.setColor(QPalette::Window, tokens.*ground);
        stage->setPalette(palette);
    };
    paint(theme.tokens());
    QObject::connect(&theme, &ThemeController::tokensChanged, stage, paint);
}

// A window of the app laid into a shot as the sheet it is: themed as that window is, and framed by
// `frame` (a style sheet). A style sheet reads its palette() colours once, at polish: set again at
// each switch, as the window's own frame takes the new palette.
// The style keeps the palette the sheet had at its first polish and puts it back at each repolish:
// the frame comes off before the new palette goes on, or a switch leaves the sheet in the old scheme.
inline void followAsSheet(QWidget* sheet, ThemeController& theme, const QString& frame, bool themed = true)
{
    const auto restyle = [sheet = QPointer<QWidget>(sheet), &theme, frame, themed] {
        if (!sheet)
            return;
        sheet->setStyleSheet(QString());
        if (themed)
            ThemeApplication::apply(sheet, theme.tokens(), theme.colorScheme());
        sheet->setStyleSheet(frame);
    };
    restyle();
    QObject::connect(&theme, &ThemeController::tokensChanged, sheet, restyle);
}

// Gives a widget standing alone on a stage the theme's tokens now and at each switch, as its host in
// the app does.
template <typename Widget>
void followTokens(Widget* widget, ThemeController& theme)
{
    widget->setTokens(theme.tokens());
    QObject::connect(&theme, &ThemeController::tokensChanged, widget, [widget](const ThemeTokens& tokens) { widget->setTokens(tokens); });
}

} // namespace kavro::shots
