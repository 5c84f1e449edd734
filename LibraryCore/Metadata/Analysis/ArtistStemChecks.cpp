/*
 * Proposes tag patches for tracks whose title or file name carries credits that belong in other
 * fields, such as "A & B - Song" or "Artist - Album - 03 Song". Each of the three public functions
 * builds a visitor that inspects one track and returns a finding or nothing, and hands it to
 * perTrackFindings with its kind and the gate. The visitors share a shape: parse, reject readings
 * that are probably plain titles, patch just the fields that need it, and drop the result if
 * nothing is left. The rules give way to one another: the two artist–title rules skip whatever
 * parses as the three-part form, and a known "A & B" pair goes to one of them depending on whether
 * the title has a remix group.
 */
#include "LibraryCore/Metadata/Analysis/ArtistStemChecks.h"

#include <algorithm>
#include <QHash>

#include "LibraryCore/Metadata/Analysis/TitleAnnotationChecks.h"
#include "LibraryCore/Metadata/Analysis/TitlePerformerCreditChecks.h"
#include "LibraryCore/Metadata/Analysis/VariousArtistsPathChecks.h"
#include "LibraryCore/Metadata/MetadataCreditPhraseNormalizer.h"
#include "LibraryCore/Model/PlaceholderNames.h"
#include "LibraryCore/PathInference/PathInferenceBrackets.h"
#include "LibraryCore/PathInference/PathInferenceCollaborationCredits.h"
#include "LibraryCore/PathInference/PathInferenceFormatWords.h"
#include "LibraryCore/PathInference/PathInferenceMerge.h"
#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"
#include "LibraryCore/PathInference/PathInferenceRemixCredits.h"
#include "LibraryCore/PathInference/PathInferenceStems.h"
#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"
#include "LibraryCore/PathInference/PathInferenceVariousArtists.h"
#include "LibraryCore/Support/Text.h"


namespace kavro::MetadataAnalysis {

namespace {


// Equality after comparisonFold on both sides. The rules use it to decide whether a field needs a
// patch, so a difference that the fold removes does not by itself cause a suggestion.
bool foldEqual(QStringView a, QStringView b)
{
    using namespace PathMetadataInference;
    return comparisonFold(a) == comparisonFold(b);
}

bool hasRemixGroup(QStringView title)
{
    using namespace PathMetadataInference;
    // Round brackets are required and the word must end there: "Song (Club Remix)" and "Song (X
    // re-mix)" match, while "Song [Remix]" and "Song (Remixed)" do not.
    static const Text::Regex remixGroup(u"\\([^)]*\\b(?:remix(?:es)?|rmx|rmix|re[\\s-]?mix)\\b[^)]*\\)",
                                        Text::Regex::CaseInsensitive);
    return remixGroup.contains(title);
}

// " - " whose start lies outside brackets.
bool hasTopLevelDash(QStringView text)
{
    using namespace PathMetadataInference;
    // Every dash is tested, because a bracketed one may come first: in "Song (Live - 1999) - Band"
    // the hit at 10 is inside the brackets and the one at 18 is outside. The search resumes one
    // character on, so the closing space of one dash can open the next.
    for (qsizetype at = text.indexOf(u" - "); at >= 0; at = text.indexOf(u" - ", at + 1)) {
        if (bracketDepth(text, at) == 0)
            return true;
    }
    return false;
}

// "A & B" as two of the library's artists; a band's "&" ("Iron & Wine") is not split.
std::optional<QStringList> collaborators(LibraryArtistNames& artists, QStringView billed)
{
    // "A feat. B & C" is a guest credit, not a pair to split at its "&".
    static const Text::Regex guest(u"\\b(?:feat\\.?|ft\\.|featuring)\\s", Text::Regex::CaseInsensitive);
    // This has to come before the split, which would otherwise be free to cut the guest credit at
    // its "&". "feat" matches with or without its dot, "ft" needs the dot, and both need white
    // space after them.
    if (guest.contains(billed))
        return std::nullopt;
    std::optional<QStringList> names = PathMetadataInference::collaborationNamesFromAmpersandArtist(billed);
    // Both halves must be known: if the library has "A" but not "B", the credit stays whole.
    if (!names || !artists.containsAll(*names))
        return std::nullopt;
    return names;
}

// A value the file's own tag gave: not blank and not the reader's placeholder for a missing tag.
bool isTagged(QStringView text, QStringView placeholder)
{
    // The placeholder is compared exactly, not folded, so a spelling that differs just in case
    // counts as a real tag.
    const QString trimmed = Text::trimmed(text);
    return !trimmed.isEmpty() && trimmed != placeholder;
}

// "1", "808": a number, which names no artist or album in a title ("1 - 2 - 3 Go").
bool isBareNumber(QStringView text)
{
    // The emptiness test is needed because all_of is true for an empty range. A single other
    // character, as in "7a" or "1.5", makes the text a name again.
    const QString trimmed = Text::trimmed(text);
    return !trimmed.isEmpty() && std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isDigit(); });
}

// How many tracks carry each (artist, album) pair: a pair held by more than one track is the
// release's own, corroborated by its other tracks. Counted on the first question (few titles parse).
class AlbumPeers
{
public:
    // Keeps a reference to the list, so the list must outlive this object and stay unchanged once
    // the counts are made.
    explicit AlbumPeers(const QList<Track>& tracks) : m_tracks(tracks) {}
    // The track counts itself, hence the comparison with 1: a pair on three tracks gives 3 and is
    // shared, a pair on one track gives 1 and is not. Tracks with blank or placeholder values
    // share a key as well, so the caller also asks isTagged before it relies on the answer.
    bool shared(const Track& track)
    {
        // An empty table doubles as the "not counted yet" mark, so a non-empty list is walked
        // once.
        if (m_counts.isEmpty()) {
            m_counts.reserve(m_tracks.size());
            for (const Track& each : m_tracks)
                ++m_counts[key(each)];
        }
        return m_counts.value(key(track)) > 1;
    }

private:
    const QList<Track>& m_tracks;
    static QString key(const Track& track)
    {
        using namespace PathMetadataInference;
        // The separator keeps the two parts distinct: without it "AB" with "C" and "A" with "BC"
        // would give the same key.
        return comparisonFold(track.artist) + QChar(0x1F) + comparisonFold(track.album);
    }
    QHash<QString, int> m_counts;
};

// A missing album artist and a blank one both come back as an empty string, so callers treat
// either as free to fill.
QString trimmedAlbumArtist(const Track& track)
{
    using namespace PathMetadataInference;
    return Text::trimmed(track.resolvedCanonicalTags().albumArtist.value_or(QString()));
}

// The finding's id joins the rule's prefix and the track id, as in "artistAmpCollab|42", so two
// rules that report the same track do not collide. The album passed on is the stored one, even
// when the patch proposes another.
MetadataFinding stemFinding(const Track& track, const QString& prefix, MetadataFindingKind kind, QString summary,
                            QString detail, QString albumArtist, MetadataPatchItem item, MetadataAutoFixRisk risk)
{
    using namespace PathMetadataInference;
    return makeFinding(prefix + u'|' + QString::number(track.id), kind, std::move(summary), std::move(detail),
                       std::move(albumArtist), track.album, {track.id}, {std::move(item)}, true, risk);
}

// The Artist/Album folders of the path read from inside its library folder on: the library folder
// and all above it ("lib", "My Music") are never an artist level.
std::optional<PathMetadataInference::NestedArtistAlbumPathContext> nestedContextBelowRoot(const QString& path,
                                                                                            const QStringList& libraryRoots)
{
    using namespace PathMetadataInference;
    // Relies on pathBelowLibraryRoot giving the path back unchanged when the root does not apply.
    // The first root that changes the path wins, so the order of the list matters if one root lies
    // within another.
    for (const QString& root : libraryRoots) {
        if (const QString below = pathBelowLibraryRoot(path, root); below != path)
            return nestedArtistAlbumPathContext(below);
    }
    // With no root that applies, the folders are read from the whole path.
    return nestedArtistAlbumPathContext(path);
}

} // namespace

// Looks for a known pair first in the artist half of the title (or of the file name the title
// repeats), then in the tagged artist. The billed "A & B" stays whole in artist, while artists
// receives the separate names.
QList<MetadataFinding> artistAmpersandCollaborationStemFindings(const QList<Track>& tracks, const KindGate& allows,
                                                                const QStringList& libraryRoots)
{
    using namespace PathMetadataInference;
    // The visitor captures this by reference, so one look-up serves the whole pass and must live
    // until perTrackFindings returns.
    LibraryArtistNames artists(tracks);
    const auto visit = [&](const Track& track) -> std::optional<MetadataFinding> {
        // A title with a remix group is left to artistTitleStemFindings, which accepts known pairs
        // in just that case.
        if (hasRemixGroup(track.title) || variousArtistsPathContext(track.path) || isVariousArtistsStylePerformerName(track.artist, compilationFlagged(track)))
            return std::nullopt;
        const QString stem = trimmedStem(track.path);
        // The three-part reading takes precedence even when it holds no track number and its own
        // rule then proposes nothing.
        if (parseArtistAlbumTrackTitleStem(track.title) || parseArtistAlbumTrackTitleStem(stem))
            return std::nullopt;
        const bool sameName = foldEqual(track.title, stem);
        std::optional<IndexedArtistTitle> split = splitArtistTitleStem(track.title);
        // The file name may stand in for the title just when the two say the same; otherwise the
        // title is a value of its own and the name must not overrule it.
        if (!split && sameName)
            split = splitArtistTitleStem(stem);
        std::optional<QStringList> names;
        QString billed;
        QString title;
        // A bracket in the artist half, as in "A (Live) & B - Song", ends the visit; the tagged
        // artist is not tried instead.
        if (split && split->artist.contains(u'('))
            return std::nullopt;
        if (split)
            names = collaborators(artists, split->artist);
        if (names) {
            billed = split->artist;
            title = split->title;
        } else {
            // The credit is the tagged artist's: a title "X - Y" under "A & B" keeps its dash.
            split.reset();
            // With split now empty, the title patch and the stem wording in the detail text below
            // are both skipped, so this branch can change credits but not the title.
            names = collaborators(artists, track.artist);
            billed = track.artist;
            title = track.title;
        }
        if (!names)
            return std::nullopt;
        billed = Text::trimmed(billed);

        MetadataPatchItem item;
        item.trackId = track.id;
        TrackCanonicalTagPatch canonical;
        // For the title "A & B - Song" tagged with artist "A", where both names are known, the
        // patch becomes title "Song", artist "A & B" and artists "A" and "B".
        if (split && !foldEqual(title, track.title))
            item.patch.title = title;
        if (!foldEqual(billed, track.artist))
            item.patch.artist = billed;
        if (!artistsFoldEqual(track.resolvedCanonicalTags().artists, *names))
            canonical.artists = *names;
        const auto context = nestedContextBelowRoot(track.path, libraryRoots);
        // Folders only fill what the tags leave empty: "1985 - Record" is no title, and a band folder
        // is no reason to replace a stored album artist. A flagged compilation has no artist folder.
        if (context) {
            // Only a blank album is filled. A placeholder text is not blank and stays.
            if (Text::trimmed(track.album).isEmpty())
                item.patch.album = context->albumFolder;
            // Three conditions guard the folder name: no stored album artist, no compilation flag,
            // and a folder that is not itself a various-artists style name.
            if (trimmedAlbumArtist(track).isEmpty() && !track.resolvedCanonicalTags().isCompilation.value_or(false)
                && !isVariousArtistsStylePerformerName(context->artistFolder, false))
                canonical.albumArtist = context->artistFolder;
        }
        // Assigned by copy, since canonical is read again for the detail text and the finding's
        // album artist. It must be set before the emptiness test, or a patch that changes just
        // artists would not be seen.
        item.canonicalPatch = canonical;
        using Field = MetadataPatchField;
        // Title and artist vouch for each other because both may come from one string; the
        // library's own credits back the reading as a further witness.
        item.evidence = {MetadataPatchEvidence::fromField(Field::title, Field::artist),
                         MetadataPatchEvidence::of(Field::title, MetadataPatchWitness::libraryCredit),
                         MetadataPatchEvidence::fromField(Field::artist, Field::title),
                         MetadataPatchEvidence::of(Field::artist, MetadataPatchWitness::libraryCredit),
                         MetadataPatchEvidence::fromField(Field::artists, Field::artist),
                         MetadataPatchEvidence::fromField(Field::artists, Field::title),
                         MetadataPatchEvidence::of(Field::artists, MetadataPatchWitness::libraryCredit)};
        // A track whose fields already hold these values ends here without a finding.
        if (item.materiallyEmpty())
            return std::nullopt;

        QString detail = QStringLiteral("Indexed metadata still carries **`") + names->join(QStringLiteral(" & "))
            + QStringLiteral("`** as one performer string");
        if (split)
            detail += QStringLiteral(" or a full **`Artist - Title`** stem");
        detail += QStringLiteral(". Applying sets **title** = **`") + title + QStringLiteral("`**, **artist** = **`") + billed
            + QStringLiteral("`**, **`artists`** = **`") + CanonicalTrackTags::normalizedMultiValueFacet(*names) + QStringLiteral("`**.");
        // Dereferencing context is valid here: canonical.albumArtist is set only inside the branch
        // that checked it.
        if (canonical.albumArtist)
            detail += QStringLiteral(" Path headliner **") + context->artistFolder
                + QStringLiteral("** sets **`album_artist`** (release billing; order may differ from track **`artist`**). Track "
                                 "**`artist`** stays the billed **`&`** credit.");
        return stemFinding(track, QStringLiteral("artistAmpCollab"), MetadataFindingKind::artistAmpersandCollaborationStemSuggestion,
                                    QStringLiteral("Artist collaboration · ") + title, detail,
                                    canonical.albumArtist.value_or(billed), item,
                                    // Both halves credited alone still may be one band ("Simon & Garfunkel").
                                    MetadataAutoFixRisk::medium);
    };
    return perTrackFindings(tracks, allows, MetadataFindingKind::artistAmpersandCollaborationStemSuggestion, visit);
}

// Splits the three-part form: "Band - Record - 03 Song" yields artist "Band", album "Record",
// track 3 and title "Song". The title is parsed first and the file name is the fallback; which of
// them matched decides how many fields may be patched.
QList<MetadataFinding> artistAlbumTrackTitleStemFindings(const QList<Track>& tracks, const KindGate& allows)
{
    using namespace PathMetadataInference;
    AlbumPeers peers(tracks);
    const auto visit = [&](const Track& track) -> std::optional<MetadataFinding> {
        const QString stem = trimmedStem(track.path);
        std::optional<ArtistAlbumTrackTitleStem> parsed = parseArtistAlbumTrackTitleStem(track.title);
        // Recorded before the fallback, which fills the same variable and would hide where the
        // reading came from.
        const bool fromTitle = parsed.has_value();
        if (!parsed)
            parsed = parseArtistAlbumTrackTitleStem(stem);
        // The number is what sets this form apart from a title that merely has two dashes. The
        // test also makes the later dereferences of trackNumber valid.
        if (!parsed || !parsed->trackNumber)
            return std::nullopt;
        // A number names no artist or album: "1 - 2 - 3 Go" is a title.
        if (isBareNumber(parsed->artist) || isBareNumber(parsed->album))
            return std::nullopt;
        // Only the file name carries the convention and the title is already bare.
        const bool fileNameOnly = !fromTitle && !foldEqual(track.title, stem);
        // Nothing is reported in this case, even if the number in the file name differs from the
        // stored one.
        if (fileNameOnly && foldEqual(track.title, parsed->title))
            return std::nullopt;
        // Tagged artist and album that the album's other tracks share are the release's: a title
        // naming another artist or album is a title with dashes, not a stem.
        if (!fileNameOnly && peers.shared(track)
            && ((isTagged(track.artist, PlaceholderNames::unknownArtist) && !foldEqual(parsed->artist, track.artist))
                || (isTagged(track.album, PlaceholderNames::unknownAlbum) && !foldEqual(parsed->album, track.album))))
            return std::nullopt;
        MetadataPatchItem item;
        item.trackId = track.id;
        // The title keeps its words only where the stem's artist, album and number are the track's own.
        item.evidence = {MetadataPatchEvidence::fromField(MetadataPatchField::title, MetadataPatchField::artist),
                         MetadataPatchEvidence::fromField(MetadataPatchField::title, MetadataPatchField::album),
                         MetadataPatchEvidence::fromField(MetadataPatchField::title, MetadataPatchField::track)};
        // The normalized candidate, not the raw parsed text, is compared, so a title already in
        // that form gets no patch.
        if (const QString title = MetadataCreditPhraseNormalizer::canonicalTitleCandidateForStemSplit(parsed->title); !foldEqual(title, track.title))
            item.patch.title = title;
        if (track.trackNumber != parsed->trackNumber)
            item.patch.trackNumber = *parsed->trackNumber;
        // A reading from the file name alone may change title and number but leaves artist and
        // album as stored. When the title itself carries the stem, or repeats the file name, all
        // four fields are open.
        if (!fileNameOnly) {
            if (!foldEqual(parsed->artist, track.artist))
                item.patch.artist = parsed->artist;
            if (!foldEqual(parsed->album, track.album))
                item.patch.album = parsed->album;
        }
        if (item.patch.isEmpty())
            return std::nullopt;
        // The finding is filed under the stored artist, even when the patch proposes a different
        // one.
        return stemFinding(
            track, QStringLiteral("artistAlbumTrackStem"), MetadataFindingKind::artistAlbumTrackTitleStemSuggestion,
            QStringLiteral("Split artist–album–track title stem · ") + parsed->title,
            QStringLiteral("Indexed **title** **`") + track.title
                + QStringLiteral("`** looks like **`Artist - Album - NN Title`**. Kavro suggests **title** = **`") + parsed->title
                + QStringLiteral("`**, **artist** = **`") + parsed->artist + QStringLiteral("`**, **album** = **`") + parsed->album
                + QStringLiteral("`**, **track #** = **`") + QString::number(*parsed->trackNumber) + QStringLiteral("`**."),
            track.artist, item, MetadataAutoFixRisk::medium);
    };
    return perTrackFindings(tracks, allows, MetadataFindingKind::artistAlbumTrackTitleStemSuggestion, visit);
}

// Works in two stages: it builds a patch from the split, then withdraws the parts that the file's
// embedded tags contradict. "Band - Song" by Band thus becomes title "Song", unless the embedded
// title also reads "Band - Song".
QList<MetadataFinding> artistTitleStemFindings(const QList<Track>& tracks, const EmbeddedSnapshots& snapshots,
                                               const KindGate& allows, const QStringList& libraryRoots)
{
    using namespace PathMetadataInference;
    LibraryArtistNames artists(tracks);
    const auto visit = [&](const Track& track) -> std::optional<MetadataFinding> {
        const QString stem = trimmedStem(track.path);
        if (parseArtistAlbumTrackTitleStem(track.title) || parseArtistAlbumTrackTitleStem(stem))
            return std::nullopt;
        const QString trimmedTitle = Text::trimmed(track.title);
        const bool sameName = foldEqual(trimmedTitle, stem);
        // A vinyl side index at the front makes the left part a position, not an artist, so such
        // titles are left alone.
        if (parseVinylSideIndexedTitleStem(track.title) || (sameName && parseVinylSideIndexedTitleStem(stem)))
            return std::nullopt;
        std::optional<IndexedArtistTitle> split;
        // Without a dash outside brackets there is nothing to split: "Song (Live - 1999)" stays
        // whole.
        if (hasTopLevelDash(trimmedTitle))
            split = splitArtistTitleStem(track.title);
        // The file name is tried when the title repeats it, and here an indexed prefix is accepted
        // in place of an outer dash.
        if (!split && sameName && (hasTopLevelDash(stem) || hasIndexedTrackArtistTitleStemPrefix(stem)))
            split = splitArtistTitleStem(stem);
        if (!split || looksLikeAlbumPrefixedSuitePartTitle(track.title, track.album))
            return std::nullopt;
        const QString& artistPart = split->artist;
        const QString& titlePart = split->title;
        // A left half equal to the album's core name is the album, not an artist: "Record - Song"
        // on "Record" is not split. An empty core is excluded so that it cannot match by accident.
        if (const QString core = albumCoreNameStrippingCommonFormatAnnotations(track.album);
            !core.isEmpty() && foldEqual(artistPart, core))
            return std::nullopt;
        // A right half that reads as a tempo is an annotation, so the left half is the title and
        // not an artist.
        if (parseBPMAnnotationValue(titlePart))
            return std::nullopt;
        const std::optional<QStringList> names = collaborators(artists, artistPart);
        // Past this point names is set only for titles with a remix group, which the collaboration
        // rule declines. Changing one of the two tests alone would let both rules, or neither,
        // take a pair.
        if (names && !hasRemixGroup(track.title))
            return std::nullopt; // the collaboration rule's
        const bool artistSame = foldEqual(track.artist, artistPart);
        const bool titleSame = foldEqual(track.title, titlePart);
        if (artistSame && titleSame)
            return std::nullopt;
        // The index holds the file's own tags: under a tagged artist, "Left - Right" is a title with
        // a dash. Only a title that repeats the tagged artist ("Band - Song" by Band), or bills it
        // with a partner, is a stem.
        const auto billsTrackArtist = [&] {
            return names && std::any_of(names->cbegin(), names->cend(), [&](const QString& name) { return foldEqual(name, track.artist); });
        };
        // Three kinds of track pass: the left half repeats the tagged artist, the artist is blank
        // or the placeholder, or the left half is a known pair that includes the tagged artist.
        if (!artistSame && isTagged(track.artist, PlaceholderNames::unknownArtist) && !billsTrackArtist())
            return std::nullopt;

        MetadataPatchItem item;
        item.trackId = track.id;
        TrackCanonicalTagPatch canonical;
        if (!titleSame) {
            if (const QString title = MetadataCreditPhraseNormalizer::canonicalTitleCandidateForStemSplit(titlePart); !foldEqual(title, track.title))
                item.patch.title = title;
        }
        // For "A & B - Song (X Remix)" tagged "A", artists becomes "A" and "B" and artist becomes
        // the whole "A & B".
        if (names) {
            canonical.artists = *names;
            if (const QString billed = Text::trimmed(artistPart); !foldEqual(billed, track.artist))
                item.patch.artist = billed;
        } else if (!artistSame) {
            item.patch.artist = artistPart;
        }
        const auto context = nestedContextBelowRoot(track.path, libraryRoots);
        // A flagged compilation's folder above the album ("Compilations/") is no artist of it.
        if (context && trimmedAlbumArtist(track).isEmpty() && !track.resolvedCanonicalTags().isCompilation.value_or(false))
            canonical.albumArtist = context->artistFolder;
        const auto [embeddedArtist, embeddedTitle] = trimmedEmbeddedArtistTitle(track, snapshots);
        // Runs after the patch is built, because it takes fields back. If the embedded artist
        // agrees with the index and not with the split, every artist field is withdrawn, including
        // the folder's album artist, while a title patch may remain. If the split names that same
        // artist there is no conflict and the album artist is kept.
        if (!embeddedArtist.isEmpty() && embeddedArtist != u"Unknown Artist" && foldEqual(embeddedArtist, track.artist)
            && !foldEqual(embeddedArtist, artistPart)) {
            item.patch.artist.reset();
            canonical.artists.reset();
            canonical.albumArtist.reset();
        }
        // An embedded title equal to the indexed one confirms the dash as part of the title, so
        // the title patch goes.
        if (!embeddedTitle.isEmpty() && foldEqual(embeddedTitle, track.title))
            item.patch.title.reset();
        // Attached only after the withdrawals above, so that cleared fields do not reach the
        // finding.
        if (!canonical.isEmpty())
            item.canonicalPatch = canonical;
        // The withdrawals may have emptied the patch, which is why this test cannot move further
        // up.
        if (item.materiallyEmpty())
            return std::nullopt;
        using Field = MetadataPatchField;
        item.evidence = {MetadataPatchEvidence::fromField(Field::title, Field::artist),
                         MetadataPatchEvidence::of(Field::title, MetadataPatchWitness::libraryCredit),
                         MetadataPatchEvidence::fromField(Field::artists, Field::title),
                         MetadataPatchEvidence::fromField(Field::artists, Field::artist),
                         MetadataPatchEvidence::of(Field::artists, MetadataPatchWitness::libraryCredit)};

        // When no artist patch is left, the text falls back to the artist half of the split.
        QString detail = QStringLiteral("Indexed **title** **`") + track.title
            + QStringLiteral("`** looks like **`Artist - Title`**. Kavro suggests **title** = **`") + titlePart
            + QStringLiteral("`**, **artist** = **`") + item.patch.artist.value_or(artistPart) + QStringLiteral("`**");
        if (canonical.artists)
            detail += QStringLiteral(" and **`artists`** = **") + CanonicalTrackTags::normalizedMultiValueFacet(*canonical.artists)
                + QStringLiteral("**");
        if (canonical.albumArtist)
            detail += QStringLiteral(" **`album_artist`** = **") + context->artistFolder
                + QStringLiteral("** from **`Artist/Album/`** path.");
        detail += QStringLiteral(" When embedded tags already match the indexed **artist** or **title**, those fields are left "
                                 "unchanged.");
        // Filed under the folder's artist if that is being proposed as album artist, otherwise
        // under the stored artist.
        return stemFinding(track, QStringLiteral("artistTitleStem"), MetadataFindingKind::artistTitleStemSuggestion,
                                    QStringLiteral("Split artist–title stem · ") + titlePart, detail,
                                    canonical.albumArtist.value_or(track.artist), item, MetadataAutoFixRisk::medium);
    };
    return perTrackFindings(tracks, allows, MetadataFindingKind::artistTitleStemSuggestion, visit);
}

} // namespace kavro::MetadataAnalysis
