// The caption strings of one album tile (title, artist line, genre line, accessibility label), built
// once per change of the grid's album list or of the abbreviation setting so painting a tile does no
// string work; and the caption line's three styles with their painting. Values are pure and any
// thread; painting is main thread.
#pragma once

#include <optional>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>

#include "LibraryCore/Browse/AlbumSummary.h"

class QPainter;
class QColor;

namespace kavro {

struct AlbumGridTilePresentation {
    QString albumKey;
    QString titleLine;  // the summary's title exactly as stored
    QString artistLine; // after the Various Artists rules and, when asked, the abbreviation
    std::optional<QString> genreLine;
    QString accessibilityLabel;

    friend bool operator==(const AlbumGridTilePresentation&, const AlbumGridTilePresentation&) = default;

    static AlbumGridTilePresentation build(const AlbumSummary& summary, bool abbreviateVariousArtists);
    // One entry per album key; of two albums with one key the later wins.
    static QHash<QString, AlbumGridTilePresentation> buildMap(const QList<AlbumSummary>& albums,
                                                              bool abbreviateVariousArtists);
};

using AlbumGridTilePresentations = QHash<QString, AlbumGridTilePresentation>;

// A grid's caption map kept up to date across list changes: an album whose caption inputs are the
// same texts as last time keeps its strings, so a new list costs a lookup per album and a build per
// changed one; when the new list is the last one with a few albums added, dropped, moved or
// changed, the albums that kept their places are compared in place without a lookup. Main thread of
// its owner.
class AlbumGridTilePresentationCache {
public:
    // Makes presentations() equal buildMap(albums, abbreviateVariousArtists); true when it changed.
    bool update(const QList<AlbumSummary>& albums, bool abbreviateVariousArtists);
    // The caller knows the list holds the same albums as at the last update, perhaps in another
    // order: the captions stand, only the list compared against next time changes.
    void noteReordered(const QList<AlbumSummary>& albums) { m_lastAlbums = albums; }
    const AlbumGridTilePresentations& presentations() const noexcept { return m_presentations; }

private:
    // What a caption was built from, compared exactly: a canonically equal text may still read
    // differently.
    struct Inputs {
        QString album;
        QString artist;
        std::optional<QString> genre;
        std::optional<QString> compiledBy;
        std::optional<QString> albumArtist;
        bool abbreviate = false;
        quint64 pass = 0; // the last update that met the key
        bool sameTexts(const AlbumSummary& summary) const;
    };
    // The update against the last list when it and `albums` hold each key once; nullopt when the
    // lists differ too much, or a key twice, for that.
    std::optional<bool> updateAligned(const QList<AlbumSummary>& albums);
    bool rebuild(const AlbumSummary& summary, Inputs& inputs, bool abbreviateVariousArtists);

    AlbumGridTilePresentations m_presentations;
    QHash<QString, Inputs> m_inputs;
    quint64 m_pass = 0;
    QList<AlbumSummary> m_lastAlbums;
    bool m_lastAbbreviate = false;
    bool m_lastHasDuplicateKeys = false;
};

// One caption line under a tile's artwork: one line at a fixed width and height, elided at the tail.
namespace AlbumGridCaptionText {

enum class Style { albumTitle, artist, genreCaption };

QFont font(Style style);
// Height of the line's frame in points: 16, 14 and 13.
int lineHeight(Style style);
// The text elided to width in the style's font.
QString elided(const QString& text, int width, Style style);
// Paints the line in a width × lineHeight frame at (x, y), leading aligned; `color` is the style's
// foreground (primary, secondary or tertiary text of the theme).
void paint(QPainter& painter, int x, int y, int width, const QString& text, Style style, const QColor& color);

} // namespace AlbumGridCaptionText

} // namespace kavro
