// A genre's generated line art on its own, clipped to a circle or a rounded rectangle: the
// pattern of the name (with its colour wash when asked) in the theme's foreground colour, nothing
// behind it. Painting goes through a pixmap kept per name, size, clip, wash and colour, so a
// scrolled grid pays for the paths once. Main thread.
#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"

class QPainter;

namespace kavro {

class GenreTilePatternView final : public QWidget {
    Q_OBJECT
public:
    GenreTilePatternView(QString genreName, double cornerRadius, bool clipCircle, bool usesColorWash,
                         QWidget* parent = nullptr);

    void setGenreName(const QString& genreName);
    void setTokens(const ThemeTokens& tokens);

    // The art in `frame`, clipped as asked, from the pixmap cache.
    static void paint(QPainter& painter, const QRectF& frame, const QString& genreName, double cornerRadius,
                      bool clipCircle, bool usesColorWash, const ThemeTokens& tokens);
    // The same drawn directly (callers that cache a larger picture themselves).
    static void render(QPainter& painter, const QRectF& frame, const QString& genreName, double cornerRadius,
                       bool clipCircle, bool usesColorWash, const ThemeTokens& tokens);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_genreName;
    double m_cornerRadius;
    bool m_clipCircle;
    bool m_usesColorWash;
    ThemeTokens m_tokens;
};

} // namespace kavro
