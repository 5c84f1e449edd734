// A genre's generated art. For now a stand-in: a tint of a hue that follows from the name's stable
// hash (stronger with the colour wash), clipped to a circle or a rounded rectangle. The drawn
// pattern replaces it later; the same name gives the same picture on every launch. Main thread.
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

    // The tint's colour for a name; the wash makes it stronger. Pure.
    static QColor tint(const QString& genreName, bool usesColorWash, const ThemeTokens& tokens);
    // The art in `frame`, clipped as asked.
    static void paint(QPainter& painter, const QRectF& frame, const QString& genreName, double cornerRadius,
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
