/*
 * Checks the year and genre of tracks and turns the results into findings. The first rule counts
 * gaps over the whole list and gives one summary per gap; the other two give one finding per
 * track, with a patch. All three read the genre through trimmedGenre, so a blank genre counts as
 * absent throughout. Digit-only genres go to the clearing rule and are passed over by the
 * vocabulary rule, so the two never propose competing genres for one track. Each rule asks the
 * kind gate before it walks the tracks.
 */
#include "LibraryCore/Metadata/Analysis/GenreTagChecks.h"

#include <algorithm>
#include <QHash>
#include <QStringList>

#include "LibraryCore/Browse/GenreVocabulary.h"
#include "LibraryCore/Browse/PreferredGenreStore.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataAnalysis {

namespace {

// "Sample paths:", then the first 20 paths one to a line, then how many more there are.
QString gapSampleText(const QStringList& firstPaths, qsizetype count)
{
    QString text = QStringLiteral("Sample paths:\n") + firstPaths.join(u'\n');
    // With 25 gaps and 20 paths this adds "… and 5 more."; with 20 gaps or fewer the paths are
    // already complete and the line is left out.
    if (count > firstPaths.size())
        text += QStringLiteral("\n… and %1 more.").arg(count - firstPaths.size());
    return text;
}

// Running tally of one gap. The count covers every track added, while paths and ids stop growing
// at their limits, which bounds the size of the finding.
struct TagGap {
    qsizetype count = 0;
    QStringList paths;
    QList<qint64> ids;

    // For 700 tracks without a year and a limit of 512, count ends at 700, paths at 20 and ids at
    // 512: the title states the full number, but the finding names just the first 512 tracks.
    void add(const Track& track, qsizetype idLimit)
    {
        ++count;
        if (paths.size() < 20)
            paths.append(track.path);
        if (ids.size() < idLimit)
            ids.append(track.id);
    }
};

// What the vocabulary suggests for one genre text; the same for every track carrying it.
struct VocabularySuggestion {
    QString suggested;
    QString detail;
};

} // namespace

// An absent genre and one of white space alone both come back empty, so callers need a single
// isEmpty test.
QString trimmedGenre(const Track& track)
{
    return track.genre ? Text::trimmed(*track.genre) : QString();
}

// Expects trimmed text: "17" passes, while "17 " and "1990s" do not. The empty text is ruled out
// first because all_of is true for an empty range.
bool isDigitOnlyGenre(QStringView genre)
{
    // A digit followed by a combining mark is one character that is no digit: every code unit must be a digit.
    return !genre.isEmpty() && std::all_of(genre.begin(), genre.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The caller must trim first: a lone space would count as substantive here.
bool isSubstantiveGenre(QStringView trimmedGenre)
{
    return !trimmedGenre.isEmpty() && !isDigitOnlyGenre(trimmedGenre);
}

QList<MetadataFinding> aggregateTagGapFindings(const QList<Track>& tracks, const KindGate& allows)
{
    QList<MetadataFinding> findings;
    if (allows(MetadataFindingKind::missingYearOnTracks)) {
        TagGap gap;
        for (const Track& track : tracks) {
            if (!track.year)
                gap.add(track, 512);
        }
        if (gap.count > 0)
            findings.append(makeFinding(QStringLiteral("aggNoYear"), MetadataFindingKind::missingYearOnTracks,
                                        QStringLiteral("%1 tracks have no year").arg(gap.count),
                                        gapSampleText(gap.paths, gap.count), std::nullopt, std::nullopt, gap.ids, {}, false,
                                        MetadataAutoFixRisk::low));
    }
    if (allows(MetadataFindingKind::missingGenreOnTracks)) {
        TagGap gap;
        for (const Track& track : tracks) {
            if (trimmedGenre(track).isEmpty())
                gap.add(track, 4096);
        }
        if (gap.count > 0)
            findings.append(makeFinding(QStringLiteral("aggNoGenre"), MetadataFindingKind::missingGenreOnTracks,
                                        QStringLiteral("%1 tracks have no genre").arg(gap.count),
                                        gapSampleText(gap.paths, gap.count), std::nullopt, std::nullopt, gap.ids, {}, false,
                                        MetadataAutoFixRisk::low));
    }
    return findings;
}

QList<MetadataFinding> digitOnlyGenrePlaceholderFindings(const QList<Track>& tracks, const KindGate& allows)
{
    QList<MetadataFinding> findings;
    if (!allows(MetadataFindingKind::digitOnlyGenrePlaceholder))
        return findings;
    for (const Track& track : tracks) {
        const QString genre = trimmedGenre(track);
        // A blank genre is not digit-only either, so it is skipped here and left to the
        // missing-genre summary.
        if (!isDigitOnlyGenre(genre))
            continue;
        // The patch names the genre in the index part and in the canonical part, the latter with
        // the genres list as well, so that these places change together.
        findings.append(makeFinding(
            QStringLiteral("digitGenre|") + QString::number(track.id), MetadataFindingKind::digitOnlyGenrePlaceholder,
            QStringLiteral("Numeric genre placeholder · ") + track.title,
            QStringLiteral("Indexed genre “") + genre
                + QStringLiteral("” is ASCII digits-only (likely bogus tag data). Suggested fix clears HOT **genre** and "
                                 "canonical **genre**/**genres**—re-tag if you need a real genre."),
            track.artist, track.album, {track.id},
            {MetadataPatchItem{.trackId = track.id,
                               .patch = TrackMetadataPatch{.genre = QString()},
                               .canonicalPatch = TrackCanonicalTagPatch{.genre = QString(), .genres = QStringList()}}},
            true, MetadataAutoFixRisk::low));
    }
    return findings;
}

QList<MetadataFinding> genreVocabularyAliasFindings(const QList<Track>& tracks, const KindGate& allows)
{
    QList<MetadataFinding> findings;
    if (!allows(MetadataFindingKind::genreVocabularyAliasSuggestion))
        return findings;
    const GenreVocabulary& vocabulary = GenreVocabulary::shared();
    // Loaded once before the loop, so that all tracks of this call are judged by the same
    // preferences.
    const PreferredGenreStore preferred = PreferredGenreStore::load();

    // Keyed by the trimmed text as written, since the messages quote it: "hip hop" and "Hip Hop"
    // get an entry each. An empty optional is stored too, so a genre without a suggestion is not
    // looked up again.
    QHash<QString, std::optional<VocabularySuggestion>> byGenre;
    // The returned reference points into byGenre, and a later insert may move the entries, so it
    // must be used up before the next call.
    const auto suggestionFor = [&](const QString& genre) -> const std::optional<VocabularySuggestion>& {
        if (const auto found = byGenre.constFind(genre); found != byGenre.cend())
            return *found;
        std::optional<VocabularySuggestion> answer;
        if (const std::optional<QString> suggested = vocabulary.suggestedGenreLabel(genre, preferred.preferredLabelByFamilyKey)) {
            const QString canonical = vocabulary.bundledCanonical(genre).value_or(*suggested);
            const std::optional<QString> preferredLabel = preferred.preferredLabelForIndexedGenre(genre, vocabulary);
            // The preference is credited only when the preferred label equals the suggestion;
            // otherwise the text names the vocabulary's own form.
            const QString advice = preferredLabel && *preferredLabel == *suggested
                ? QStringLiteral("Kavro suggests converging toward your **Preferred genre** spelling.")
                : QStringLiteral("Kavro’s bundled vocabulary uses **") + canonical
                    + QStringLiteral("** for this family. Use **Keep my spelling** to keep **") + genre
                    + QStringLiteral("** and group browse under your label without changing tags until you fix.");
            // The genre texts are joined with + rather than put in by arg, so a "%1" inside a tag
            // stays as it is.
            answer = VocabularySuggestion{
                *suggested, QStringLiteral("Indexed **genre** “") + genre
                                + QStringLiteral("” matches a **Genre vocabulary** alias. Suggested **genre** = “") + *suggested
                                + QStringLiteral("”. ") + advice};
        }
        return *byGenre.insert(genre, answer);
    };

    for (const Track& track : tracks) {
        const QString genre = trimmedGenre(track);
        if (genre.isEmpty() || isDigitOnlyGenre(genre))
            continue;
        const std::optional<VocabularySuggestion>& suggestion = suggestionFor(genre);
        if (!suggestion)
            continue;
        findings.append(makeFinding(
            QStringLiteral("genreVocab|") + QString::number(track.id), MetadataFindingKind::genreVocabularyAliasSuggestion,
            QStringLiteral("Genre spelling · ") + genre + QStringLiteral(" → ") + suggestion->suggested, suggestion->detail,
            track.artist, track.album, {track.id},
            {MetadataPatchItem{.trackId = track.id,
                               .patch = TrackMetadataPatch{.genre = suggestion->suggested},
                               .canonicalPatch = TrackCanonicalTagPatch{.genre = suggestion->suggested,
                                                                        .genres = QStringList{suggestion->suggested}}}},
            false, MetadataAutoFixRisk::medium));
    }
    // Text order is not number order: genreVocab|10 comes before genreVocab|9.
    sortByIdInTextOrder(findings);
    return findings;
}

} // namespace kavro::MetadataAnalysis
