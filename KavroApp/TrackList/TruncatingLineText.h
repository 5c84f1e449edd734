// One line of text cut at its end with an ellipsis to a width the caller gives: the line's size is a
// function of that width and its style alone, so laying it out never measures the text. The line
// remembers what it was last given and elides again only when the text, width, style or alignment
// changed. Home's album and track captions and the inline album panel's title lines draw with it.
// Painted, not a widget; main thread.
#pragma once

#include <optional>
#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>

class QPainter;

namespace kavro {

struct ThemeTokens;

class TruncatingLineText {
public:
    enum class Style { albumTitle, artist, genreCaption, panelTitle, panelArtist };

    static QFont font(Style style);
    // Label, secondary or tertiary text of the theme.
    static QColor color(Style style, const ThemeTokens& tokens);
    // Ascender to descender rounded up; the panel lines take the font's bounding box rounded up, plus 2.
    static double height(Style style);

    // Takes the inputs; the elided line is made again only when one of them changed. Returns whether
    // the appearance (style, width or alignment) was applied anew.
    bool configure(const QString& text, double width, Style style, Qt::Alignment alignment = Qt::AlignLeading);

    const QString& text() const noexcept { return m_lastText; }
    QSizeF size() const;
    // The line as drawn: the text, cut with an ellipsis when it does not fit the width.
    const QString& shownText() const noexcept { return m_shown; }
    int appearanceApplications() const noexcept { return m_appearanceApplications; }

    // Draws the line in its width × height frame at the point, in the style's colour unless one is given.
    void paint(QPainter& painter, const QPointF& topLeft, const ThemeTokens& tokens,
               std::optional<QColor> colorOverride = std::nullopt) const;

private:
    QString m_lastText;
    double m_lastWidth = -1;
    std::optional<Style> m_lastStyle;
    std::optional<Qt::Alignment> m_lastAlignment;
    QFont m_font;
    QString m_shown;
    int m_appearanceApplications = 0;
};

} // namespace kavro
