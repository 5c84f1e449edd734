// A genre tile's round artwork, back to front: a disc of the surface colour, then the genre's own
// picture (scaled to fill, cropped to the circle) when one is stored, else the art of the genre art
// theme: in the icons theme the icon pack's glyph for the name, in the pattern theme (or when the
// pack knows no glyph for the name) the generated pattern. A theme change in the settings repaints
// every tile. While an image is dragged over the disc an accent ring shows; dropping it makes it
// the genre's picture (the model imports it and reports failures). The tile that places this view
// hands drag events to it (the view itself takes no pointer input, so clicks stay the tile's).
// Painting goes through a disc kept per genre, kind of art, size and colours; a generated pattern is
// drawn on a worker the first time, the bare disc standing in until it lands. Main thread.
#pragma once

#include <optional>
#include <QImage>
#include <QString>
#include <QWidget>

#include "KavroApp/Model/GenreArtTheme.h"
#include "KavroTheme/ThemeTokens.h"

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QPainter;

namespace kavro {

class LibraryModel;
class SettingsStore;

class GenreTileArtworkView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDropRingWidth = 2;
    static inline const QString helpText = QStringLiteral("Drop an image to customize this genre");

    // model may be null: no stored pictures are looked for and nothing can be dropped then.
    // settings holds the art theme (the standard store when null).
    GenreTileArtworkView(QString genreName, bool usesColorWash, LibraryModel* model, SettingsStore* settings = nullptr,
                         QWidget* parent = nullptr);

    const QString& genreName() const noexcept { return m_genreName; }
    void setGenreName(const QString& genreName);
    void setUsesColorWash(bool usesColorWash);
    void setTokens(const ThemeTokens& tokens);

    GenreArtTheme artTheme() const;
    // The icon pack's glyph name for a genre (looked up once per name); none: the pattern.
    static std::optional<QString> iconSymbol(const QString& genreName);
    // The genre's stored picture, read once per picture revision; none without one.
    static std::optional<QImage> customImage(const QString& genreName, int revision);

    // The disc for the current genre, theme, size and colours is drawn (a generated one may still
    // be on its worker).
    bool isArtReady() const;

    // ---- Drops, handed over by the tile (positions in this view's coordinates) ----
    // Whether a point lies on the disc, the only place that takes a drop.
    bool hitsDisc(QPointF position) const;
    bool isDropTarget() const noexcept { return m_isDropTarget; }
    // Accept the drag at a point of the disc with an image, a local file or a link; the ring follows.
    void handleDragMove(QDragMoveEvent* event);
    void handleDragLeave();
    // Starts the import of an accepted drop; a drop off the disc or without content is refused.
    void handleDrop(QDropEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the disc shows now, and the key of its drawing.
    struct Art {
        enum class Kind { picture, icon, pattern };
        Kind kind = Kind::pattern;
        QString key;
        QString symbol;
        int revision = -1;
        int pixels = 1;
        qreal dpr = 1;
    };
    Art currentArt() const;
    // A picture or an icon glyph on the surface disc, in `disc`.
    void paintArtwork(QPainter& painter, const QRectF& disc, const Art& art) const;
    QRectF discRect() const;
    void setDropTarget(bool isTarget);

    QString m_genreName;
    bool m_usesColorWash;
    LibraryModel* m_model;
    SettingsStore* m_settings;
    ThemeTokens m_tokens;
    bool m_isDropTarget = false;
};

} // namespace kavro
