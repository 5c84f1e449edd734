// The caption strings of one album tile (title, artist line, genre line, accessibility label), built
// once per change of the grid's album list or of the abbreviation setting so painting a tile does no
// string work; and the caption line's three styles with their painting. Values are pure and any
// thread; painting is main thread.
#pragma once

#include <limits>
#include <optional>
#include <utility>
#include <vector>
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
    // Captions an update left to be built elsewhere (a worker): the albums at `positions` of `albums`.
    struct Deferred {
        quint64 ticket = 0;
        QList<AlbumSummary> albums;
        std::vector<qsizetype> positions;
        bool abbreviateVariousArtists = false;
        // Any thread: what land() takes.
        QList<AlbumGridTilePresentation> build() const;
    };

    // Makes presentations() equal buildMap(albums, abbreviateVariousArtists); true when it changed.
    // When more than the deferral limit need building, those are left out of the map instead (a
    // reader builds a missing one itself) and handed out by takeDeferred().
    bool update(const QList<AlbumSummary>& albums, bool abbreviateVariousArtists);
    // How many captions one update builds in place at most; past it, all of them are deferred.
    void setDeferralLimit(qsizetype limit) { m_deferralLimit = limit; }
    std::optional<Deferred> takeDeferred() { return std::exchange(m_deferred, std::nullopt); }
    // Takes captions built for a deferral, `count` of them from `from` on: only those of albums whose
    // texts have not changed since it was handed out, so a deferral can land over several turns.
    // True when the map changed.
    bool land(quint64 ticket, const QList<AlbumGridTilePresentation>& built, qsizetype from = 0,
              qsizetype count = std::numeric_limits<qsizetype>::max());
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
        quint64 ticket = 0; // the deferral that builds its caption; 0: built
        bool sameTexts(const AlbumSummary& summary) const;
        void record(const AlbumSummary& summary, bool abbreviateVariousArtists);
    };
    // The update against the last list when it and `albums` hold each key once; nullopt when the
    // lists differ too much, or a key twice, for that.
    std::optional<bool> updateAligned(const QList<AlbumSummary>& albums);
    bool rebuild(const AlbumSummary& summary, Inputs& inputs, bool abbreviateVariousArtists);
    // Builds the captions at `positions` of `albums`, or defers them all past the limit.
    bool rebuildAll(const QList<AlbumSummary>& albums, const std::vector<qsizetype>& positions,
                    bool abbreviateVariousArtists);

    AlbumGridTilePresentations m_presentations;
    QHash<QString, Inputs> m_inputs;
    quint64 m_pass = 0;
    QList<AlbumSummary> m_lastAlbums;
    bool m_lastAbbreviate = false;
    bool m_lastHasDuplicateKeys = false;
    qsizetype m_deferralLimit = std::numeric_limits<qsizetype>::max();
    quint64 m_lastTicket = 0;
    std::optional<Deferred> m_deferred;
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
