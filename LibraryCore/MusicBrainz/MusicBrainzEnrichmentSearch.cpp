// Release choice, the search text and hit acceptance of the MusicBrainz step.
#include "LibraryCore/MusicBrainz/MusicBrainzEnrichment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include <QStringList>

#include "LibraryCore/Support/Text.h"

namespace kavro::MusicBrainzEnrichment {

namespace {

// The name must be passed in lower case, as just the types are lowercased here.
bool secondaryContains(const QStringList& types, QLatin1String name)
{
    return std::any_of(types.cbegin(), types.cend(), [&](const QString& type) { return Text::lowercased(type) == name; });
}

std::optional<MusicBrainzReleaseHint> preferredRelease(const QList<MusicBrainzReleaseHint>& releases, const Track& track,
                                                       const MusicBrainzFixRules& rules)
{
    if (releases.isEmpty())
        return std::nullopt;
    qsizetype best = 0;
    qint64 bestScore = scoreRelease(releases[0], track, rules);
    for (qsizetype i = 1; i < releases.size(); ++i) {
        const qint64 score = scoreRelease(releases[i], track, rules);
        // Strictly greater, so the earliest release wins a tie.
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return releases[best];
}

// Pieces of at least three characters, split at white space, "-" and "/".
QStringList significantNameTokens(QStringView name)
{
    QStringList tokens;
    QString piece;
    const auto flush = [&] {
        // Short pieces are dropped but still cleared, so "ac/dc" yields no tokens at all.
        if (Text::graphemeCount(piece) >= 3)
            tokens.append(piece);
        piece.clear();
    };
    // Walks whole code points, so a character outside the basic plane is not cut into half
    // surrogates.
    const QList<uint> scalars = name.toUcs4();
    for (uint scalar : scalars) {
        if (Text::isWhitespaceOrNewline(char32_t(scalar)) || scalar == '-' || scalar == '/')
            flush();
        else
            piece.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&scalar), 1));
    }
    // The last piece has no separator behind it and would be lost without this call.
    flush();
    return tokens;
}

// Edit distance over UTF-8 bytes, kept in two rows instead of a full table. Because bytes are
// counted, changing one accented letter can cost more than 1.
bool levenshteinWithin(const QByteArray& a, const QByteArray& b, qsizetype max)
{
    // The length difference is a lower bound of the distance, so this rejects a pair before any
    // row is allocated.
    if (std::abs(a.size() - b.size()) > max)
        return false;
    if (a == b)
        return true;
    std::vector<qsizetype> previous(size_t(b.size()) + 1), current(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = i;
        qsizetype rowMin = current[0];
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype substitution = previous[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[size_t(j)] = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, substitution});
            rowMin = std::min(rowMin, current[size_t(j)]);
        }
        // The minimum of a row never falls in later rows, so once it exceeds max the result must
        // too.
        if (rowMin > max)
            return false;
        // After the swap the finished row is in previous, which is why the result is read from
        // there.
        std::swap(previous, current);
    }
    return previous[size_t(b.size())] <= max;
}

QString quotedClause(QLatin1String field, QStringView value)
{
    // Escaping keeps a quote inside the value from ending the phrase early.
    return QString(field) + QStringLiteral(":\"") + luceneEscape(Text::trimmed(value)) + u'"';
}

} // namespace

// Matches case-sensitively against lower-case words, so the caller passes a canonical title. The
// words match anywhere in the title, while "vol " counts at its start alone.
bool looksLikeCompilationOrMiscTitle(QStringView title)
{
    static const char* const words[] = {"greatest hits", "best of", "hits collection", "hit collection",
                                        "collection", "anthology", "compilation", "singles",
                                        "various artists", "tribute", "karaoke"};
    for (const char* word : words)
        if (title.contains(QLatin1String(word)))
            return true;
    return title.contains(QLatin1String("vol.")) || title.contains(QLatin1String("volume "))
           || title.startsWith(QLatin1String("vol "));
}

// Sums independent bonuses and penalties; higher is better and the total may be negative. An
// official album of 1980 without secondary types gets 15 + 35 + 30 = 80. If the track says 1982
// and the year is not to be corrected, another 25 - 2 = 23 makes 103.
qint64 scoreRelease(const MusicBrainzReleaseHint& release, const Track& track, const MusicBrainzFixRules& rules)
{
    qint64 score = 0;
    if (looksLikeCompilationOrMiscTitle(canonicalName(release.title)))
        score -= 80;
    const QString status = release.status ? Text::lowercased(*release.status) : QString();
    if (status == QLatin1String("bootleg") || status == QLatin1String("pseudo-release"))
        score -= 120;
    else if (status == QLatin1String("official"))
        score += 15;
    const QString type = release.primaryType ? Text::lowercased(*release.primaryType) : QString();
    if (type == QLatin1String("album"))
        score += 35;
    else if (type == QLatin1String("ep") || type == QLatin1String("single"))
        score += 10;
    else if (type == QLatin1String("broadcast") || type == QLatin1String("other"))
        score -= 20;
    const QStringList& secondary = release.secondaryTypes;
    if (secondaryContains(secondary, QLatin1String("compilation")))
        score -= 90;
    if (secondaryContains(secondary, QLatin1String("live")))
        score -= 25;
    if (secondaryContains(secondary, QLatin1String("remix")) || secondaryContains(secondary, QLatin1String("dj-mix")))
        score -= 40;
    if (secondaryContains(secondary, QLatin1String("soundtrack")))
        score -= 10;
    if (!release.year) {
        score -= 5;
    } else {
        const qint64 y = *release.year;
        // Favours early releases: 40 points up to 1961, then one less for every two years,
        // reaching 0 in 2040 and 2041. The limit keeps the term from turning negative, as 2042
        // would give 40 - 41 = -1.
        if (y < 2042)
            score += 40 - std::max<qint64>(0, y - 1960) / 2;
        // The track's own year is evidence as long as the rules do not mark it for correction. It
        // adds 25 for the same year and nothing from 25 years apart.
        if (!rules.correctYear && track.year)
            score += std::max<qint64>(0, 25 - std::abs(qint64(*track.year) - y));
    }
    if (!rules.correctTrackNumber && release.trackNumber && track.trackNumber && *release.trackNumber == *track.trackNumber)
        score += 8;
    return score;
}

qint64 releasePreferenceScore(const Track& track, const MusicBrainzRecordingHit& hit, const MusicBrainzFixRules& rules)
{
    const std::optional<MusicBrainzReleaseHint> best = preferredRelease(hit.releases, track, rules);
    // A hit without releases gets the lowest possible value, so it ranks below one that has any.
    return best ? scoreRelease(*best, track, rules) : std::numeric_limits<qint64>::min();
}

// An album name that is present and not to be corrected decides first, by the first release whose
// title matches it; the score decides when the name is open or no title matches.
std::optional<MusicBrainzReleaseHint> chosenRelease(const Track& track, const MusicBrainzRecordingHit& hit,
                                                    const MusicBrainzFixRules& rules)
{
    if (hit.releases.isEmpty())
        return std::nullopt;
    if (!isPlaceholderAlbum(track.album) && !rules.correctAlbum)
        for (const MusicBrainzReleaseHint& release : hit.releases)
            if (namesMatch(release.title, track.album))
                return release;
    return preferredRelease(hit.releases, track, rules);
}

// Tries the cheap tests first: equality or containment of the canonical names, then shared tokens,
// then edit distance for misspellings.
bool artistsNearlyMatch(QStringView a, QStringView b)
{
    const QString ca = canonicalName(a);
    const QString cb = canonicalName(b);
    // Must precede the containment test, since every string contains the empty one and a blank
    // name would match everything.
    if (ca.isEmpty() || cb.isEmpty())
        return false;
    if (ca == cb || ca.contains(cb) || cb.contains(ca))
        return true;
    const QStringList tokensA = significantNameTokens(ca);
    const QStringList tokensB = significantNameTokens(cb);
    const QSet<QString> setA(tokensA.cbegin(), tokensA.cend());
    const QSet<QString> setB(tokensB.cbegin(), tokensB.cend());
    if (!setA.isEmpty() && !setB.isEmpty()) {
        const qsizetype common = QSet<QString>(setA).intersect(setB).size();
        // True when the smaller token set lies wholly in the larger, whatever the word order:
        // "north river band" and "band of north river" both give north, river and band.
        if (common >= std::min(setA.size(), setB.size()))
            return true;
        // What reaches this test are two names of two tokens each that share one, such as "blue
        // river" and "blue stone".
        if (common >= 1 && std::max(setA.size(), setB.size()) < 3)
            return true;
    }
    const qsizetype m = std::min(Text::graphemeCount(ca), Text::graphemeCount(cb));
    // Allowed edits grow with the shorter name: 1 up to seven characters, 2 from eight to eleven,
    // 3 from twelve. The length counts graphemes, while the distance it limits counts bytes.
    const qsizetype allowance = m <= 3 ? 1 : m <= 11 ? m / 4 : 3;
    return levenshteinWithin(ca.toUtf8(), cb.toUtf8(), allowance);
}

// Puts a backslash before each character of the Lucene query syntax, so "AC/DC" becomes "AC\/DC".
// The single pass reads the input and not the output, so added backslashes are not escaped again.
QString luceneEscape(QStringView text)
{
    static const QString special = QStringLiteral("+-&|!(){}[]^\"~*?:\\/");
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (QChar c : text) {
        if (special.contains(c))
            escaped.append(u'\\');
        escaped.append(c);
    }
    return escaped;
}

// Asks for every significant token with Lucene's fuzzy "~", so a misspelled artist can still be
// found: "The Northern River" gives artist:(northern~ AND river~). Without tokens there is no
// clause, and the caller searches without the artist.
std::optional<QString> artistFuzzyLuceneClause(QStringView artist)
{
    const QStringList tokens = significantNameTokens(canonicalName(artist));
    if (tokens.isEmpty())
        return std::nullopt;
    QStringList terms;
    for (const QString& token : tokens)
        terms.append(luceneEscape(token) + u'~');
    if (terms.size() == 1)
        return QStringLiteral("artist:") + terms.first();
    return QStringLiteral("artist:(") + terms.join(QLatin1String(" AND ")) + u')';
}

// Joins a quoted title with whatever else the track can vouch for. An artist or album that is a
// placeholder or marked for correction is not required as an exact phrase; the query is then
// loose, and the duration is added to narrow it.
std::optional<QString> searchQuery(const Track& track, const MusicBrainzFixRules& rules)
{
    if (!isEligible(track, rules))
        return std::nullopt;
    QStringList clauses{quotedClause(QLatin1String("recording"), track.title)};
    bool loose = false;
    if (isPlaceholderArtist(track.artist)) {
        loose = true;
    } else if (rules.correctArtist) {
        if (const std::optional<QString> clause = artistFuzzyLuceneClause(track.artist))
            clauses.append(*clause);
        loose = true;
    } else {
        clauses.append(quotedClause(QLatin1String("artist"), track.artist));
    }
    if (isPlaceholderAlbum(track.album) || rules.correctAlbum)
        loose = true;
    else
        clauses.append(quotedClause(QLatin1String("release"), track.album));
    // A track of 200 s gives dur:[195500 TO 204500], in milliseconds. Tracks shorter than 4.5 s
    // would go below zero, hence the lower bound of 0.
    if (loose && track.durationSeconds > 0.5) {
        const qint64 ms = qint64(std::trunc(track.durationSeconds * 1000.0));
        clauses.append(QStringLiteral("dur:[%1 TO %2]").arg(std::max<qint64>(0, ms - 4500)).arg(ms + 4500));
    }
    return clauses.join(QLatin1String(" AND "));
}

bool durationCompatible(const Track& track, const MusicBrainzRecordingHit& hit)
{
    // An unknown length on either side does not rule a hit out. The negated comparison also treats
    // a NaN duration as unknown.
    if (!hit.lengthMilliseconds || !(track.durationSeconds > 0.5))
        return true;
    return std::abs(double(*hit.lengthMilliseconds) / 1000.0 - track.durationSeconds) <= durationToleranceSeconds;
}

// Filters the hits, narrows them by artist, then lets the album pick one. The result is empty when
// no hit passes the first filter; after that, the later steps choose among hits but never reject
// all of them.
std::optional<MusicBrainzRecordingHit> acceptedHit(const Track& track, const QList<MusicBrainzRecordingHit>& hits,
                                                   const MusicBrainzFixRules& rules)
{
    const bool placeholderArtist = isPlaceholderArtist(track.artist);
    QList<MusicBrainzRecordingHit> kept;
    for (const MusicBrainzRecordingHit& hit : hits)
        if (hit.score >= minimumScore && durationCompatible(track, hit)
            && (placeholderArtist || rules.correctArtist || namesMatch(track.artist, hit.artistName)))
            kept.append(hit);
    // The later loops take the first match or keep the first on a tie, so this order makes them
    // prefer the higher search score.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.score > b.score; });

    QList<MusicBrainzRecordingHit> candidates;
    for (const MusicBrainzRecordingHit& hit : kept)
        if (namesMatch(track.artist, hit.artistName))
            candidates.append(hit);
    // Near matches are tried when no hit has the exact artist, so a corrected spelling does not
    // displace an exact one. If these fail as well, all kept hits compete.
    if (candidates.isEmpty() && rules.correctArtist && !placeholderArtist) {
        for (const MusicBrainzRecordingHit& hit : kept)
            if (artistsNearlyMatch(track.artist, hit.artistName))
                candidates.append(hit);
    }
    if (candidates.isEmpty())
        candidates = kept;
    if (candidates.isEmpty())
        return std::nullopt;

    // With the album open, the hit with the best-scoring release wins, even over one with a higher
    // search score.
    if (isPlaceholderAlbum(track.album) || rules.correctAlbum) {
        qsizetype best = 0;
        qint64 bestScore = releasePreferenceScore(track, candidates[0], rules);
        for (qsizetype i = 1; i < candidates.size(); ++i) {
            const qint64 score = releasePreferenceScore(track, candidates[i], rules);
            if (score > bestScore) {
                best = i;
                bestScore = score;
            }
        }
        return candidates[best];
    }
    // With the album fixed, the first hit that lists a release of that title wins; if none does,
    // the one with the highest search score is taken.
    for (const MusicBrainzRecordingHit& hit : candidates)
        for (const MusicBrainzReleaseHint& release : hit.releases)
            if (namesMatch(track.album, release.title))
                return hit;
    return candidates.first();
}

} // namespace kavro::MusicBrainzEnrichment
