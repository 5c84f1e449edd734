/*
 * Builds the caption strings of album tiles, keeps them in a map by album key, and measures and
 * paints the lines. update() first tries updateAligned(), which compares the new list with the
 * last one place by place, and otherwise looks up each album in m_inputs. Both hand the positions
 * that need a caption to rebuildAll(), which builds them in place or, past the deferral limit,
 * packs them into a Deferred. Once that is taken and its build() has run, land() accepts only the
 * captions whose ticket in m_inputs still matches.
 */
#include "KavroApp/AlbumGrid/AlbumGridTilePresentation.h"

#include "KavroApp/TrackList/TruncatingLineText.h"

#include "KavroApp/AlbumGrid/AlbumListAlignment.h"
#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"
#include "LibraryCore/Support/Text.h"

#include <algorithm>
#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QSet>

namespace kavro {

AlbumGridTilePresentation AlbumGridTilePresentation::build(const AlbumSummary& summary, bool abbreviateVariousArtists)
{
    namespace VA = VariousArtistsAlbumFormatting;
    // An empty track list for the two fallbacks below, used when the summary carries no compiler
    // or album artist of its own.
    const QList<Track> none;
    QString artistLine = VA::enrichedBrowseArtistLine(
        summary.artist, summary.representativeCompiledBy ? summary.representativeCompiledBy : VA::representativeCompiledBy(none),
        summary.representativeAlbumArtist ? summary.representativeAlbumArtist : VA::representativeAlbumArtist(none));
    artistLine = VA::displayedArtistLine(artistLine, abbreviateVariousArtists);

    AlbumGridTilePresentation presentation;
    presentation.albumKey = summary.albumKey;
    presentation.titleLine = summary.album;
    presentation.genreLine = Text::trimmedNonEmpty(summary.representativeGenre);
    // Must read artistLine before it is moved away below. Album "Blue", artist "Ann" and genre
    // "Jazz" give "Blue, Ann, Jazz"; without a genre line the label ends after the artist.
    presentation.accessibilityLabel = summary.album + QStringLiteral(", ") + artistLine;
    if (presentation.genreLine)
        presentation.accessibilityLabel += QStringLiteral(", ") + *presentation.genreLine;
    presentation.artistLine = std::move(artistLine);
    return presentation;
}

QHash<QString, AlbumGridTilePresentation> AlbumGridTilePresentation::buildMap(const QList<AlbumSummary>& albums,
                                                                              bool abbreviateVariousArtists)
{
    QHash<QString, AlbumGridTilePresentation> map;
    map.reserve(albums.size());
    for (const AlbumSummary& album : albums)
        map.insert(album.albumKey, build(album, abbreviateVariousArtists));
    return map;
}

// Leaves the abbreviation setting out: update() compares that separately.
bool AlbumGridTilePresentationCache::Inputs::sameTexts(const AlbumSummary& summary) const
{
    return album == summary.album && artist == summary.artist && genre == summary.representativeGenre
        && compiledBy == summary.representativeCompiledBy && albumArtist == summary.representativeAlbumArtist;
}

void AlbumGridTilePresentationCache::Inputs::record(const AlbumSummary& summary, bool abbreviateVariousArtists)
{
    album = summary.album;
    artist = summary.artist;
    genre = summary.representativeGenre;
    compiledBy = summary.representativeCompiledBy;
    albumArtist = summary.representativeAlbumArtist;
    abbreviate = abbreviateVariousArtists;
    // Cuts the album loose from an earlier deferral, so that a late caption built from the old
    // texts is refused by land(). The pass is left alone, since update() and updateAligned() set
    // it.
    ticket = 0;
}

// Records the inputs even when the strings come out the same, so the next update finds them known.
// True only when the map gained or changed an entry, which spares a repaint for texts that differ
// in something the formatting drops.
bool AlbumGridTilePresentationCache::rebuild(const AlbumSummary& summary, Inputs& inputs, bool abbreviateVariousArtists)
{
    inputs.record(summary, abbreviateVariousArtists);
    AlbumGridTilePresentation built = AlbumGridTilePresentation::build(summary, abbreviateVariousArtists);
    auto existing = m_presentations.find(summary.albumKey);
    if (existing == m_presentations.end()) {
        m_presentations.insert(summary.albumKey, std::move(built));
        return true;
    }
    if (*existing == built)
        return false;
    *existing = std::move(built);
    return true;
}

bool AlbumGridTilePresentationCache::rebuildAll(const QList<AlbumSummary>& albums, const std::vector<qsizetype>& positions,
                                                bool abbreviateVariousArtists)
{
    bool changed = false;
    // All or nothing: with a limit of 200, 200 positions are built here, while 201 are all
    // deferred, not just the last one.
    if (qsizetype(positions.size()) <= m_deferralLimit) {
        for (qsizetype i : positions)
            changed = rebuild(albums[i], m_inputs[albums[i].albumKey], abbreviateVariousArtists) || changed;
        return changed;
    }
    // The increment comes first, so tickets start at 1 and 0 stays free to mean "built". The
    // deferral holds its own list and positions, so build() needs nothing from the cache.
    Deferred deferred{++m_lastTicket, albums, positions, abbreviateVariousArtists};
    for (qsizetype i : positions) {
        const AlbumSummary& summary = albums[i];
        Inputs& inputs = m_inputs[summary.albumKey];
        inputs.record(summary, abbreviateVariousArtists);
        // Has to follow record(), which resets the ticket to 0.
        inputs.ticket = deferred.ticket;
        // Until it lands, a reader builds this caption itself rather than show the old one.
        changed = m_presentations.remove(summary.albumKey) || changed;
    }
    m_deferred = std::move(deferred);
    return changed;
}

QList<AlbumGridTilePresentation> AlbumGridTilePresentationCache::Deferred::build() const
{
    QList<AlbumGridTilePresentation> built;
    built.reserve(qsizetype(positions.size()));
    for (qsizetype i : positions)
        built.append(AlbumGridTilePresentation::build(albums[i], abbreviateVariousArtists));
    return built;
}

bool AlbumGridTilePresentationCache::land(quint64 ticket, const QList<AlbumGridTilePresentation>& built, qsizetype from,
                                          qsizetype count)
{
    from = std::clamp<qsizetype>(from, 0, built.size());
    // Limits count before adding it, since from plus the default count would overflow. With 10
    // captions built and from at 8, the default count ends at 10.
    const qsizetype end = from + std::min(count, built.size() - from);
    // A whole library's captions into a map the deferral emptied: grown once, not step by step.
    if (from == 0)
        m_presentations.reserve(m_presentations.size() + built.size());
    bool changed = false;
    for (qsizetype i = from; i < end; ++i) {
        const AlbumGridTilePresentation& presentation = built[i];
        const auto inputs = m_inputs.find(presentation.albumKey);
        if (inputs == m_inputs.end() || inputs->ticket != ticket)
            continue; // gone, or built again since
        // Landing the same caption a second time is then skipped, as its ticket no longer matches.
        inputs->ticket = 0;
        m_presentations.insert(presentation.albumKey, presentation);
        changed = true;
    }
    return changed;
}

// Every nullopt return comes before the first write to m_inputs or m_presentations, so update()
// can fall back to the full pass with both maps as they were.
std::optional<bool> AlbumGridTilePresentationCache::updateAligned(const QList<AlbumSummary>& albums)
{
    const QList<AlbumSummary>& last = m_lastAlbums;
    const std::vector<qsizetype> paired = AlbumListAlignment::pairedPositions(last, albums);
    std::vector<bool> kept(size_t(last.size()), false);
    std::vector<qsizetype> fresh; // positions whose caption is built anew
    // Past this many captions to build, the full pass takes over: a list of 100 albums allows 25 +
    // 16 = 41, and the 42nd gives up.
    const qsizetype limit = albums.size() / 4 + 16;
    for (qsizetype i = 0; i < albums.size(); ++i) {
        // Negative when the album has no counterpart in the last list; it then counts as new.
        const qsizetype before = paired[size_t(i)];
        if (before >= 0) {
            kept[size_t(before)] = true;
            const AlbumSummary& old = last[before];
            const AlbumSummary& now = albums[i];
            if (old.album == now.album && old.artist == now.artist && old.representativeGenre == now.representativeGenre
                && old.representativeCompiledBy == now.representativeCompiledBy
                && old.representativeAlbumArtist == now.representativeAlbumArtist)
                continue;
        }
        fresh.push_back(i);
        if (qsizetype(fresh.size()) > limit)
            return std::nullopt;
    }
    // Keys of last-list albums that nothing in the new list was paired with. A key may be here and
    // in arrived as well, when its album was not paired across the two lists.
    QSet<QString> gone;
    for (qsizetype j = 0; j < last.size(); ++j) {
        if (!kept[size_t(j)])
            gone.insert(last[j].albumKey);
    }
    // A new album's key must not be held by an album that kept its place, nor by another new one.
    QSet<QString> arrived;
    for (qsizetype i : fresh) {
        if (paired[size_t(i)] >= 0)
            continue;
        const QString& key = albums[i].albumKey;
        if ((m_inputs.contains(key) && !gone.contains(key)) || arrived.contains(key))
            return std::nullopt;
        arrived.insert(key);
    }

    bool changed = false;
    // A key that also arrived keeps its entries, because rebuildAll() below overwrites them with
    // the new album's.
    for (const QString& key : std::as_const(gone)) {
        if (arrived.contains(key))
            continue;
        m_inputs.remove(key);
        m_presentations.remove(key);
        changed = true;
    }
    // Marks new entries as met. Left at 0, the pass would make the next full update treat them as
    // never built.
    for (qsizetype i : fresh)
        m_inputs[albums[i].albumKey].pass = m_pass;
    return rebuildAll(albums, fresh, m_lastAbbreviate) || changed;
}

bool AlbumGridTilePresentationCache::update(const QList<AlbumSummary>& albums, bool abbreviateVariousArtists)
{
    // Comparing by place needs a previous list, one album per key and captions built under the
    // same abbreviation setting; otherwise the full pass below runs.
    if (m_pass != 0 && !m_lastHasDuplicateKeys && abbreviateVariousArtists == m_lastAbbreviate) {
        if (const std::optional<bool> changed = updateAligned(albums)) {
            m_lastAlbums = albums;
            return *changed;
        }
    }
    ++m_pass;
    m_inputs.reserve(albums.size()); // a first whole library: the map grows once, not by rehashes
    bool changed = false;
    qsizetype met = 0;
    std::vector<qsizetype> fresh;
    // From the back, so that of two albums with one key the later is the one met first and kept.
    for (qsizetype i = albums.size() - 1; i >= 0; --i) {
        const AlbumSummary& summary = albums[i];
        Inputs& inputs = m_inputs[summary.albumKey];
        if (inputs.pass == m_pass)
            continue;
        ++met;
        // A pass of 0 means operator[] has just created the entry. Without that test, an album
        // with empty texts would equal the blank entry and never get a caption.
        const bool known =
            inputs.pass != 0 && inputs.abbreviate == abbreviateVariousArtists && inputs.sameTexts(summary);
        inputs.pass = m_pass;
        if (!known)
            fresh.push_back(i);
    }
    changed = rebuildAll(albums, fresh, abbreviateVariousArtists);
    // met counts distinct keys in the new list, so a larger map must hold keys the list no longer
    // has. The sweep is skipped when the sizes agree.
    if (m_inputs.size() > met) {
        // Albums no longer in the list.
        for (auto it = m_inputs.begin(); it != m_inputs.end();) {
            if (it->pass == m_pass) {
                ++it;
                continue;
            }
            m_presentations.remove(it.key());
            it = m_inputs.erase(it);
            changed = true;
        }
    }
    m_lastAlbums = albums;
    m_lastAbbreviate = abbreviateVariousArtists;
    // Five albums under four keys give met = 4 and set the flag, which keeps the next update off
    // the aligned path.
    m_lastHasDuplicateKeys = met < albums.size();
    return changed;
}

namespace AlbumGridCaptionText {

QFont font(Style style)
{
    // The grid's captions are the truncating line's first three styles.
    switch (style) {
    case Style::albumTitle: return TruncatingLineText::font(TruncatingLineText::Style::albumTitle);
    case Style::artist: return TruncatingLineText::font(TruncatingLineText::Style::artist);
    case Style::genreCaption: break;
    }
    return TruncatingLineText::font(TruncatingLineText::Style::genreCaption);
}

int lineHeight(Style style)
{
    switch (style) {
    case Style::albumTitle:
        return 16;
    case Style::artist:
        return 14;
    case Style::genreCaption:
        return 13;
    }
    return 0;
}

QString elided(const QString& text, int width, Style style)
{
    // Measures with the style's font alone, without a painter; paint() uses the painter's own
    // metrics instead.
    return QFontMetrics(font(style)).elidedText(text, Qt::ElideRight, width);
}

void paint(QPainter& painter, int x, int y, int width, const QString& text, Style style, const QColor& color)
{
    // The font and pen set here are undone by restore(), so the caller's painter keeps its state.
    painter.save();
    painter.setFont(font(style));
    painter.setPen(color);
    const QRect frame(x, y, width, lineHeight(style));
    painter.drawText(frame, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, width));
    painter.restore();
}

} // namespace AlbumGridCaptionText

} // namespace kavro
