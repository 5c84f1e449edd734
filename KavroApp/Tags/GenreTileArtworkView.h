// A genre tile's round artwork: the genre's own picture when one is stored, else the icon pack's
// symbol for it on a neutral disc, else its generated art. Dropping an image on it is not built yet
// (the genre's menu chooses a picture). Main thread.
#pragma once

#include <optional>
#include <QImage>
#include <QString>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/GenreMoodFamily.h"

class QPainter;

namespace kavro {

class LibraryModel;

class GenreTileArtworkView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDiscOpacity = 0.45;  // of the border colour, behind a symbol
    static constexpr double kGlyphOpacity = 0.88; // of the foreground colour
    static constexpr double kGlyphFraction = 0.48;
    static constexpr double kMinimumGlyph = 16;

    // model may be null: no stored pictures are looked for then.
    GenreTileArtworkView(QString genreName, bool usesColorWash, LibraryModel* model, QWidget* parent = nullptr);

    const QString& genreName() const noexcept { return m_genreName; }
    void setGenreName(const QString& genreName);
    void setUsesColorWash(bool usesColorWash);
    void setTokens(const ThemeTokens& tokens);

    // The symbol or the pattern for a name (looked up once per name).
    static GenreArtPresentation presentation(const QString& genreName);
    // The genre's stored picture, read once per picture revision; none without one.
    static std::optional<QImage> customImage(const QString& genreName, int revision);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The artwork in `disc`; revision is the stored pictures' (-1: none looked for).
    void paintArtwork(QPainter& painter, const QRectF& disc, int revision) const;

    QString m_genreName;
    bool m_usesColorWash;
    LibraryModel* m_model;
    ThemeTokens m_tokens;
};

} // namespace kavro
