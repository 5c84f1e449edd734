// Names, eligibility and album-aware batches of the MusicBrainz step.
#include "LibraryCore/MusicBrainz/MusicBrainzEnrichment.h"

#include <algorithm>
#include <QHash>
#include <QStringList>

#include "LibraryCore/Support/Text.h"

namespace kavro::MusicBrainzEnrichment {

// Comparison form of a name: case and diacritics folded, the curly apostrophe made straight, runs
// of spaces collapsed and a leading "the " dropped. Collapsing has to come before the article
// goes, since "The  Wall" with two spaces would otherwise keep a leading space and differ from
// "Wall". A name that is just "The" stays, because trimming leaves no space after it.
QString canonicalName(QStringView text)
{
    QString name = Text::trimmed(Text::foldCaseAndDiacritics(text));
    name.replace(u'\u2019', u'\'');
    // One pass is not enough: replace does not look again at what it inserted, so four spaces
    // become two and then one.
    while (name.contains(QLatin1String("  ")))
        name.replace(QLatin1String("  "), QLatin1String(" "));
    if (Text::lowercased(name).startsWith(QLatin1String("the ")))
        name.remove(0, 4);
    return Text::lowercased(name);
}

bool namesMatch(QStringView a, QStringView b)
{
    return canonicalName(a) == canonicalName(b);
}

namespace {

// Blank, or the placeholder once trimmed; tested on every track of a library, so nothing is copied.
bool isBlankOr(QStringView text, QLatin1String placeholder)
{
    while (!text.isEmpty() && Text::isWhitespaceOrNewline(text.front().unicode()))
        text = text.sliced(1);
    while (!text.isEmpty() && Text::isWhitespaceOrNewline(text.back().unicode()))
        text.chop(1);
    // The comparison is case-sensitive, so "unknown artist" in lower case counts as a real name.
    return text.isEmpty() || text == placeholder;
}

} // namespace

bool isPlaceholderArtist(QStringView artist)
{
    return isBlankOr(artist, QLatin1String("Unknown Artist"));
}

bool isPlaceholderAlbum(QStringView album)
{
    return isBlankOr(album, QLatin1String("Unknown Album"));
}

// One real name, artist or album, is enough to search with; the title alone is not.
bool hasSearchAnchor(const Track& track)
{
    return !(isPlaceholderArtist(track.artist) && isPlaceholderAlbum(track.album));
}

bool hasFillableGap(const Track& track, const MusicBrainzFixRules& rules)
{
    return rules.fillEmpty && (isPlaceholderArtist(track.artist) || isPlaceholderAlbum(track.album) || !track.year);
}

// With any correction switched on, a track without gaps is eligible too, but a title and a search
// anchor are required in both cases.
bool isEligible(const Track& track, const MusicBrainzFixRules& rules)
{
    if (Text::isBlank(track.title) || !hasSearchAnchor(track))
        return false;
    return hasFillableGap(track, rules) || rules.anyCorrectEnabled();
}

namespace {

// Sort weight, where a missing name outweighs a missing year. A track with an artist but no album
// and no year gets 3 + 1 = 4, or 5 with a correction on. That last point goes to every track
// alike, so it never changes the order.
int gapCount(const Track& track, const MusicBrainzFixRules& rules)
{
    return (isPlaceholderArtist(track.artist) ? 3 : 0) + (isPlaceholderAlbum(track.album) ? 3 : 0)
           + (rules.anyCorrectEnabled() ? 1 : 0) + (track.year ? 0 : 1);
}

} // namespace

// Sorts pointers into the caller's list and copies the tracks once at the end. The stable sort
// keeps input order among tracks with equal gap counts.
QList<Track> eligibleTracksPrioritized(const QList<Track>& tracks, const MusicBrainzFixRules& rules)
{
    QList<std::pair<int, const Track*>> eligible;
    for (const Track& track : tracks)
        if (isEligible(track, rules))
            eligible.append({gapCount(track, rules), &track});
    std::stable_sort(eligible.begin(), eligible.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<Track> ordered;
    ordered.reserve(eligible.size());
    for (const auto& [count, track] : eligible)
        ordered.append(*track);
    return ordered;
}

// Collects tracks by canonical artist and album in order of first appearance, then takes whole
// groups while they fit under the cap. With a cap of 10 and groups of 6, 3 and 4 tracks, the batch
// holds 9 and remainingEligible is 4. It stops at the first group that does not fit instead of
// trying smaller later ones, so the priority order of the input holds.
AlbumAwareBatch albumAwareBatch(const QList<Track>& eligible, qint64 cap, const QSet<qint64>& excludingTrackIds)
{
    QList<QList<const Track*>> groups;
    QHash<QString, qsizetype> groupByKey;
    // An album's tracks share their names as written, so each distinct pair is made canonical once.
    QHash<std::pair<QString, QString>, qsizetype> groupByNames;
    qint64 remaining = 0;
    for (const Track& track : eligible) {
        if (excludingTrackIds.contains(track.id))
            continue;
        ++remaining;
        const std::pair<QString, QString> names{track.artist, track.album};
        auto group = groupByNames.constFind(names);
        if (group == groupByNames.constEnd()) {
            // Different spellings of one album meet here: each written pair gets its own entry in
            // groupByNames, yet both point to the same group index.
            const QString key = canonicalName(track.artist) + u'|' + canonicalName(track.album);
            auto found = groupByKey.constFind(key);
            if (found == groupByKey.constEnd()) {
                found = groupByKey.insert(key, groups.size());
                groups.append(QList<const Track*>());
            }
            group = groupByNames.insert(names, *found);
        }
        groups[*group].append(&track);
    }
    if (remaining == 0)
        return {};
    // A cap of zero or less counts as 1, so a non-empty list yields a non-empty batch.
    const qint64 effectiveCap = std::max<qint64>(cap, 1);
    AlbumAwareBatch result;
    for (const QList<const Track*>& group : groups) {
        // Just the first group may be split. Without this, an album larger than the cap would give
        // an empty batch each time; its leftover tracks stay counted in remainingEligible.
        if (result.batch.isEmpty() && group.size() > effectiveCap) {
            for (qint64 i = 0; i < effectiveCap; ++i)
                result.batch.append(*group[i]);
            break;
        }
        if (result.batch.size() + group.size() > effectiveCap)
            break;
        for (const Track* track : group)
            result.batch.append(*track);
    }
    result.remainingEligible = std::max<qint64>(0, remaining - result.batch.size());
    return result;
}

QString scopeFingerprint(bool fullIndex, const QSet<qint64>& folderIds, bool includeOrphans)
{
    if (fullIndex)
        return QStringLiteral("full");
    QList<qint64> ids(folderIds.cbegin(), folderIds.cend());
    // A QSet has no defined iteration order, so the ids are sorted to give equal sets equal text:
    // folders 7 and 3 with orphans give "folders:3,7|orphans:1".
    std::sort(ids.begin(), ids.end());
    QStringList texts;
    for (qint64 id : ids)
        texts.append(QString::number(id));
    return QStringLiteral("folders:") + texts.join(u',') + QStringLiteral("|orphans:") + (includeOrphans ? u'1' : u'0');
}

} // namespace kavro::MusicBrainzEnrichment
