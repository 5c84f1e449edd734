#include "LibraryCore/Browse/TrackAlbumVariantGrouping.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <vector>
#include <QHash>
#include <QSet>

#include "LibraryCore/Browse/TrackPlaybackFormatRank.h"
#include "LibraryCore/Model/PlaceholderNames.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::TrackAlbumVariantGrouping {

namespace {

constexpr double kSameFileDurationTolerance = 4;
constexpr double kDurationTolerance = 2.5;

// Durations from tags or decoders can be NaN, infinite or absurdly large; rounding such a value into an
// integer is undefined, so they count as unknown, exactly like a stored 0.
double usableDuration(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    const double rounded = std::round(seconds);
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (rounded < -limit || rounded >= limit)
        return 0;
    return seconds;
}

QString normalizedTitle(QStringView text)
{
    return Text::lowercased(Text::foldDiacritics(Text::trimmed(text)));
}

bool isTokenCharacter(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
        return true;
    default:
        return false;
    }
}

// Every word of a normalised title, short ones and numbers too, in order of their text: titles of
// one song in another order or punctuation read alike, "Part 1" and "Part 2" or "Go" and "Go Go" not.
QStringList titleWords(const QString& text)
{
    QStringList words;
    QString piece;
    const auto flush = [&] {
        if (!piece.isEmpty())
            words.append(piece);
        piece.clear();
    };
    for (const uint codePoint : text.toUcs4()) {
        if (isTokenCharacter(char32_t(codePoint)))
            piece.append(QChar::fromUcs4(char32_t(codePoint)));
        else
            flush();
    }
    flush();
    words.sort();
    return words;
}

QSet<QString> significantTokens(const QString& text)
{
    QSet<QString> tokens;
    for (const QString& word : titleWords(text))
        if (Text::graphemeCount(word) >= 2)
            tokens.insert(word);
    return tokens;
}

bool normalizedTitlesCompatible(const QString& a, const QString& b, const QSet<QString>& tokensA,
                                const QSet<QString>& tokensB)
{
    if (a.isEmpty() || b.isEmpty() || a == b)
        return true;
    if (a.startsWith(b) || b.startsWith(a))
        return true;
    return !tokensA.isEmpty() && tokensA == tokensB;
}

// What follows the shorter title in the longer names another release of the same recording
// ("Song (2011 Remaster)"), not another song ("Intro (Reprise)", "Introduction"). Normalised titles.
bool restNamesARelease(const QString& longer, const QString& shorter)
{
    static const QSet<QString> releaseWords{u"remaster"_qs, u"remastered"_qs, u"version"_qs, u"album"_qs,  u"single"_qs,
                                            u"explicit"_qs, u"clean"_qs,      u"deluxe"_qs,  u"edition"_qs, u"mono"_qs,
                                            u"stereo"_qs};
    const QString rest = longer.mid(shorter.size());
    if (rest.isEmpty() || isTokenCharacter(rest.toUcs4().value(0)))
        return false;
    // Of numbers only a year names a release: "Song 2" and "Part 10" are other songs.
    const auto year = [](const QString& word) {
        return word.size() == 4 && (word.startsWith(u"19") || word.startsWith(u"20"))
            && std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    for (const QString& word : titleWords(rest))
        if (!year(word) && !releaseWords.contains(word))
            return false;
    return true;
}

// What the pairwise rule reads of a track, normalised once per track.
struct MergeKey {
    QString folder;
    QString stem;
    QString extension;
    QString title;
    QStringList words;
    bool titleIsTheName = false; // the title says no more than the file's name
    QString artist; // the name's key; empty when the song names none
    double duration = 0;
    int trackNumber = 0;
    int discNumber = 0;
};

// A title read from the file's name: the name itself, or the name after its leading number and the
// marks that set it off ("01 Intro", "02 - Outro", "3. Coda"), as a scan of an untagged file takes it.
bool titleIsTheName(const QString& title, const QString& stem)
{
    if (title == stem)
        return true;
    qsizetype at = 0;
    while (at < stem.size() && stem.at(at).isDigit())
        ++at;
    if (at == 0 || at > 3)
        return false;
    while (at < stem.size() && (stem.at(at).isSpace() || stem.at(at) == u'-' || stem.at(at) == u'.' || stem.at(at) == u'_'
                                || stem.at(at) == u')'))
        ++at;
    return at < stem.size() && QStringView(stem).mid(at) == title;
}

// Titles that name one song: either blank, equal, the same words, or one the other and a release.
bool titlesNameOneSong(const MergeKey& a, const MergeKey& b)
{
    if (a.title.isEmpty() || b.title.isEmpty() || a.title == b.title || (!a.words.isEmpty() && a.words == b.words))
        return true;
    return (a.title.startsWith(b.title) && restNamesARelease(a.title, b.title))
        || (b.title.startsWith(a.title) && restNamesARelease(b.title, a.title));
}

MergeKey mergeKey(const Track& track)
{
    MergeKey key;
    const qsizetype slash = track.path.lastIndexOf(u'/');
    key.folder = slash < 0 ? QString() : track.path.left(slash);
    const QStringView name = QStringView(track.path).mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    key.stem = normalizedTitle(dot < 0 ? name : name.left(dot));
    key.extension = dot < 0 ? QString() : name.mid(dot + 1).toString().toLower();
    key.title = normalizedTitle(track.title);
    key.words = titleWords(key.title);
    key.titleIsTheName = titleIsTheName(key.title, key.stem);
    if (track.artist != PlaceholderNames::unknownArtist)
        key.artist = MetadataUnicodeNormalization::browseArtistCompareKey(track.artist);
    key.duration = usableDuration(track.durationSeconds);
    key.trackNumber = track.trackNumber.value_or(0);
    key.discNumber = track.discNumber.value_or(0);
    return key;
}

bool shouldMergeKeys(const MergeKey& a, const MergeKey& b)
{
    const bool bothKnown = a.duration > 0 && b.duration > 0;
    const double delta = std::abs(a.duration - b.duration);
    const bool durationsAgree = !bothKnown || delta <= kDurationTolerance;
    const bool sameStem = !a.stem.isEmpty() && a.stem == b.stem;

    // The same file name in one folder: a format copy saved side by side, unless the tags of each
    // name another song.
    if (a.folder == b.folder && sameStem && (!bothKnown || delta <= kSameFileDurationTolerance)
        && (a.titleIsTheName || b.titleIsTheName || titlesNameOneSong(a, b)))
        return true;
    // Songs by two artists are two songs, whatever their places and file names say: a Various Artists
    // album gathers "01.flac" of several folders, each another artist's song.
    if (!a.artist.isEmpty() && !b.artist.isEmpty() && a.artist != b.artist)
        return false;
    // At one number, copies name the same song. A file name shared by two folders is no such sign:
    // "Alpha/01.flac" and "Beta/01.flac" are the first songs of two parts of the album, and so are
    // "CD1/01.flac" and "CD2/01.flac" with no disc in their tags; nor is a title that is only the
    // file's name. One title beginning the other is a copy only where the rest names a release:
    // "Song (2011 Remaster)" is the song, "Intro (Reprise)" another.
    // Files of one name and one format in two folders are two songs; in two formats (a FLAC and an
    // MP3 of one rip) they are copies.
    const bool namesOnly = a.titleIsTheName && b.titleIsTheName && a.extension == b.extension;
    if (a.trackNumber >= 1 && a.trackNumber == b.trackNumber && a.discNumber == b.discNumber) {
        if (!durationsAgree || namesOnly)
            return false;
        return titlesNameOneSong(a, b);
    }
    if (a.trackNumber != 0 && b.trackNumber != 0)
        return false;
    return durationsAgree && !a.title.isEmpty() && a.title == b.title && !namesOnly;
}

QString slotIdentity(const Track& track)
{
    const QString seconds = QString::number(qint64(std::round(usableDuration(track.durationSeconds))));
    const int trackNumber = track.trackNumber.value_or(0);
    if (trackNumber >= 1)
        return u'd' + QString::number(track.discNumber.value_or(0)) + u't' + QString::number(trackNumber) + u'|'
            + seconds;
    return QStringLiteral("dur") + seconds + u'|' + normalizedTitle(track.title);
}

class UnionFind {
public:
    explicit UnionFind(qsizetype count) : m_parent(size_t(count)) { std::iota(m_parent.begin(), m_parent.end(), 0); }

    qsizetype find(qsizetype position)
    {
        qsizetype root = position;
        while (m_parent[size_t(root)] != root)
            root = m_parent[size_t(root)];
        while (m_parent[size_t(position)] != root) {
            const qsizetype next = m_parent[size_t(position)];
            m_parent[size_t(position)] = root;
            position = next;
        }
        return root;
    }

    void join(qsizetype a, qsizetype b)
    {
        const qsizetype rootA = find(a);
        const qsizetype rootB = find(b);
        if (rootA != rootB)
            m_parent[size_t(rootB)] = rootA;
    }

private:
    std::vector<qsizetype> m_parent;
};

} // namespace

bool titlesCompatible(QStringView a, QStringView b)
{
    const QString left = normalizedTitle(a);
    const QString right = normalizedTitle(b);
    return normalizedTitlesCompatible(left, right, significantTokens(left), significantTokens(right));
}

bool shouldMerge(const Track& a, const Track& b)
{
    return shouldMergeKeys(mergeKey(a), mergeKey(b));
}

QList<AlbumTrackSlot> slots(const QList<Track>& tracks)
{
    const qsizetype count = tracks.size();
    if (count == 0)
        return {};

    UnionFind groups(count);

    // A managed copy and its source share a slot whatever their tags say; the copy follows its
    // source, so the rule is not asked of it.
    QHash<qint64, qsizetype> positionById;
    for (qsizetype i = 0; i < count; ++i)
        positionById.insert(tracks[i].id, i);
    std::vector<bool> managedCopy(size_t(count), false);
    for (qsizetype i = 0; i < count; ++i) {
        if (tracks[i].originTrackId)
            if (const auto found = positionById.constFind(*tracks[i].originTrackId); found != positionById.cend()) {
                groups.join(i, *found);
                managedCopy[size_t(i)] = true;
            }
        if (tracks[i].linkedKavroCopyTrackId)
            if (const auto found = positionById.constFind(*tracks[i].linkedKavroCopyTrackId); found != positionById.cend()) {
                groups.join(i, *found);
                managedCopy[size_t(*found)] = true;
            }
    }

    std::vector<MergeKey> keys;
    keys.reserve(size_t(count));
    for (const Track& track : tracks)
        keys.push_back(mergeKey(track));
    // An album whose only disc read is the first: a numbered song without a disc is on it (one
    // format's files tagged "1/1", the other's with no disc tag at all).
    QSet<int> discs;
    for (const MergeKey& key : keys)
        if (key.discNumber != 0)
            discs.insert(key.discNumber);
    if (discs == QSet<int>{1})
        for (MergeKey& key : keys)
            if (key.trackNumber >= 1 && key.discNumber == 0)
                key.discNumber = 1;
    // The members of each group by its root. A copy joins a group only where the rule holds for it
    // and each member: an unnumbered "Intro" is a copy of the first disc's "Intro" or of the
    // second's, never the link that makes them one song, and an untagged "Yesterday" never makes
    // Ann's and Bob's one.
    QHash<qsizetype, QList<qsizetype>> membersByRoot;
    for (qsizetype i = 0; i < count; ++i)
        membersByRoot[groups.find(i)].append(i);
    const auto keptApart = [&](qsizetype rootA, qsizetype rootB) {
        for (const qsizetype x : std::as_const(membersByRoot[rootA]))
            for (const qsizetype y : std::as_const(membersByRoot[rootB]))
                if (!managedCopy[size_t(x)] && !managedCopy[size_t(y)] && !shouldMergeKeys(keys[size_t(x)], keys[size_t(y)]))
                    return true;
        return false;
    };
    for (qsizetype j = 0; j < count; ++j) {
        for (qsizetype k = j + 1; k < count; ++k) {
            const qsizetype rootJ = groups.find(j);
            const qsizetype rootK = groups.find(k);
            if (rootJ == rootK || !shouldMergeKeys(keys[size_t(j)], keys[size_t(k)]) || keptApart(rootJ, rootK))
                continue;
            groups.join(j, k);
            const qsizetype root = groups.find(j);
            QList<qsizetype> joined = membersByRoot.take(rootJ) + membersByRoot.take(rootK);
            membersByRoot.insert(root, std::move(joined));
        }
    }

    // Walking positions in order makes each group's first member its earliest, which orders and names slots.
    QHash<qsizetype, qsizetype> slotByRoot;
    QList<QList<Track>> members;
    QList<QString> ids;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype root = groups.find(i);
        auto slot = slotByRoot.constFind(root);
        if (slot == slotByRoot.cend()) {
            slot = slotByRoot.insert(root, members.size());
            members.append(QList<Track>());
            ids.append(slotIdentity(tracks[i]));
        }
        members[*slot].append(tracks[i]);
    }

    // Two songs at one number and length are two slots: each gets an id of its own (the later one
    // with its title, then its path), so a format chosen for one is not the other's.
    QSet<QString> taken;
    for (qsizetype s = 0; s < ids.size(); ++s) {
        if (!taken.contains(ids[s])) {
            taken.insert(ids[s]);
            continue;
        }
        const Track& first = members[s].constFirst();
        QString id = ids[s] + u'|' + normalizedTitle(first.title);
        if (taken.contains(id))
            id += u'|' + first.path;
        taken.insert(id);
        ids[s] = id;
    }

    QList<AlbumTrackSlot> result;
    result.reserve(members.size());
    for (qsizetype s = 0; s < members.size(); ++s)
        result.append(AlbumTrackSlot{.id = ids[s], .variants = TrackPlaybackFormatRank::sortedVariants(members[s])});
    return result;
}

} // namespace kavro::TrackAlbumVariantGrouping
