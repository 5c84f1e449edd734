/*
 * Four rules read the credit that ends a title and turn the names in it into patch suggestions, at
 * most one finding per track. Each rule passes a visit lambda to perTrackFindings, and the lambda
 * returns nullopt at the first test that fails. On a release with a dominant artist, the
 * parenthetical rule and the partner rule step back when the bracket parses as guest names, so the
 * album-guest rule alone speaks for such a track. Embedded tags can only hold back a change here;
 * no patch value is taken from them.
 */
#include "LibraryCore/Metadata/Analysis/TitlePerformerCreditChecks.h"

#include "LibraryCore/PathInference/PathInferenceCollaborationCredits.h"
#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataAnalysis {

namespace {


// Compares by fold, not by spelling. Two empty strings match, so callers test for empty first
// wherever a missing value must not count as agreement.
bool matches(QStringView a, QStringView b)
{
    using namespace PathMetadataInference;
    return comparisonFold(a) == comparisonFold(b);
}

// The names a title credits join the list: the title is the witness, and a name it credits without
// "feat." or "vs." also needs the library to credit it alone.
MetadataPatchItem canonicalArtistsItem(const Track& track, const QStringList& artists)
{
    using namespace PathMetadataInference;
    // Only the canonical artists are set; the plain patch stays empty, so the title and the
    // indexed artist remain as they are. The list passed in is the full new value, not just the
    // added names, so callers must include the names already stored.
    MetadataPatchItem item;
    item.trackId = track.id;
    TrackCanonicalTagPatch canonical;
    canonical.artists = artists;
    item.canonicalPatch = canonical;
    // Two witnesses back the one field: the title that holds the credit, and the library's own
    // credit for the name.
    item.evidence = {MetadataPatchEvidence::fromField(MetadataPatchField::artists, MetadataPatchField::title),
                     MetadataPatchEvidence::of(MetadataPatchField::artists, MetadataPatchWitness::libraryCredit)};
    return item;
}

// Drops the names equal ignoring case to an earlier one.
QStringList withoutCaseRepeats(const QStringList& names)
{
    using namespace PathMetadataInference;
    // Keeps the first spelling and the order of first appearance: "Band B", "Band C", "band b"
    // gives "Band B", "Band C". The scan is quadratic, which is fine for the few names one title
    // holds.
    QStringList kept;
    for (const QString& name : names) {
        if (!kept.contains(name, Qt::CaseInsensitive))
            kept.append(name);
    }
    return kept;
}

} // namespace

// No snapshots at all, no snapshot for this track, and a missing or blank field all come back as
// empty strings. Callers therefore test isEmpty() and cannot tell these cases apart.
std::pair<QString, QString> trimmedEmbeddedArtistTitle(const Track& track, const EmbeddedSnapshots& snapshots)
{
    using namespace PathMetadataInference;
    if (!snapshots)
        return {};
    const auto payload = snapshots->constFind(track.id);
    if (payload == snapshots->cend())
        return {};
    const auto [artist, title] = payload->embeddedArtistTitleStrings();
    return {Text::trimmed(artist.value_or(QString())), Text::trimmed(title.value_or(QString()))};
}

bool embeddedArtistConfirmsIndexedArtist(const Track& track, const EmbeddedSnapshots& snapshots)
{
    using namespace PathMetadataInference;
    const QString artist = trimmedEmbeddedArtistTitle(track, snapshots).first;
    // The empty test comes first because an empty tag would match an empty indexed artist. The
    // placeholder is compared exactly, before folding, and must not confirm an index that holds
    // the same placeholder.
    return !artist.isEmpty() && artist != u"Unknown Artist" && matches(artist, track.artist);
}

// Proposes the bracketed name as the artist and the title without its bracket, then withdraws
// either half that the index already holds or that the file's own tags contradict. What is left
// decides whether there is a finding.
QList<MetadataFinding> titleParentheticalPerformerFindings(const QList<Track>& tracks, const EmbeddedSnapshots& snapshots,
                                                           const FolderAlbumSiblingIndex& siblingIndex, const KindGate& allows)
{
    using namespace PathMetadataInference;
    // Built once from the whole list and captured by reference, so every visit tests names against
    // the artists of all tracks and not just those of the same album.
    LibraryArtistNames artists(tracks);
    const auto visit = [&](const Track& track) -> std::optional<MetadataFinding> {
        const auto credit = titleTrailingParentheticalPerformerCredit(track.title);
        if (!credit)
            return std::nullopt;
        // Both references point into credit, which lives until the lambda returns.
        const QString& core = credit->coreTitle;
        const QString& name = credit->performerCredit;
        // "Mercy Mercy Me (The Ecology)": a subtitle, unless the library knows the name as an artist.
        if (!artists.contains(name) && !artists.containsAll(parseFeaturedCollaborationNameList(name)))
            return std::nullopt;
        // A guest on a release one artist dominates is the album-guest rule's.
        if (cohesiveAlbumDominantArtist(folderAlbumSiblingTracks(track, siblingIndex))
            && !parseFeaturedCollaborationNameList(name).isEmpty())
            return std::nullopt;
        // Each half is proposed only where it differs from the index. With core "Blue" and name
        // "Band B", a track by "Band A" gets title "Blue" and artist "Band B"; a track already by
        // "Band B" gets the title alone.
        std::optional<QString> title = matches(core, track.title) ? std::nullopt : std::optional(core);
        std::optional<QString> artist = matches(name, track.artist) ? std::nullopt : std::optional(name);
        const auto [embeddedArtist, embeddedTitle] = trimmedEmbeddedArtistTitle(track, snapshots);
        // The file's own tag vetoes a new artist: if both the index and the embedded tag say "Band
        // A", the credit "Band B" does not replace it. The title proposal is judged separately
        // below and may survive.
        if (!embeddedArtist.isEmpty() && embeddedArtist != u"Unknown Artist" && matches(embeddedArtist, track.artist)
            && !matches(embeddedArtist, name))
            artist.reset();
        // The comparison is with the full indexed title, bracket included. A file tagged "Blue
        // (Band B)" therefore keeps that title.
        if (!embeddedTitle.isEmpty() && matches(embeddedTitle, track.title))
            title.reset();
        MetadataPatchItem item;
        item.trackId = track.id;
        item.patch.title = title;
        item.patch.artist = artist;
        // A parenthesis is a subtitle as often as a credit: the title loses it only where it names
        // the tagged artist, and no artist is taken from it.
        item.evidence = {MetadataPatchEvidence::fromField(MetadataPatchField::title, MetadataPatchField::artist)};
        // Must follow both vetoes: when they clear the title and the artist, nothing is left to
        // apply and the track gets no finding.
        if (item.patch.isEmpty())
            return std::nullopt;
        return makeFinding(
            QStringLiteral("titleParenPerformer|") + QString::number(track.id),
            MetadataFindingKind::titleParentheticalPerformerSuggestion, QStringLiteral("Title credit · ") + track.title,
            QStringLiteral("Indexed **title** ends with **`(") + name + QStringLiteral(")`** but **artist** is **`") + track.artist
                + QStringLiteral("`**. Kavro suggests **`artist`** = **`") + name + QStringLiteral("`** and **title** = **`") + core
                + QStringLiteral(
                    "`**. Remix/mix/edit/version parentheses, **vs.**/**feat.**/**compiled by** collaboration tails, "
                    "session/time **`@`** stamps, dedications (**for**/**to**/**in memory of**), structural labels "
                    "(**Introduction**/**Interlude**/**Outro**), malformed bracket debris, and year parentheses are ignored. "
                    "When embedded tags already match the indexed **artist** or **title**, those fields are left unchanged."),
            track.artist, track.album, {track.id}, {item}, false, MetadataAutoFixRisk::medium);
    };
    return perTrackFindings(tracks, allows, MetadataFindingKind::titleParentheticalPerformerSuggestion, visit);
}

// Handles a guest credit on a release one artist dominates. The release is held together by its
// album artist, the guests go into the artists list, and the title is never patched. The indexed
// artist changes only when it names a guest and the file's own tag does not confirm it.
QList<MetadataFinding> titleAlbumGuestPerformerFindings(const QList<Track>& tracks, const EmbeddedSnapshots& snapshots,
                                                        const FolderAlbumSiblingIndex& siblingIndex, const KindGate& allows)
{
    using namespace PathMetadataInference;
    LibraryArtistNames artists(tracks);
    const auto visit = [&](const Track& track) -> std::optional<MetadataFinding> {
        const auto credit = titleTrailingParentheticalPerformerCredit(track.title);
        if (!credit)
            return std::nullopt;
        const QStringList guests = parseFeaturedCollaborationNameList(credit->performerCredit);
        // A guest is an artist of the library; "(If I Could)" or "(Cydonia)" is the title's own.
        if (guests.isEmpty() || !artists.containsAll(guests))
            return std::nullopt;
        // The group includes the track itself, which is why the sibling count in the message below
        // subtracts one.
        const TrackRefs siblings = folderAlbumSiblingTracks(track, siblingIndex);
        const std::optional<QString> dominant = cohesiveAlbumDominantArtist(siblings);
        if (!dominant)
            return std::nullopt;
        // Two kinds of track qualify. With dominant artist "Band A" and credit "Band B", a track
        // by "Band A" lacks its guest, and a track by "Band B" was indexed under the guest. A
        // track by "Band C" fits neither and is left alone.
        const bool releaseArtistTrack = matches(track.artist, *dominant);
        const auto isGuest = [&](QStringView artist) {
            return std::any_of(guests.cbegin(), guests.cend(), [&](const QString& guest) { return matches(guest, artist); });
        };
        if (releaseArtistTrack) {
            // When every credited name is the release artist, the bracket adds no one. One other
            // name among them is enough to go on.
            if (std::all_of(guests.cbegin(), guests.cend(), [&](const QString& guest) { return matches(guest, *dominant); }))
                return std::nullopt;
        } else if (!isGuest(track.artist)) {
            return std::nullopt;
        }

        MetadataPatchItem item;
        item.trackId = track.id;
        // Here the indexed artist is one of the guests. It gives way to the dominant artist unless
        // the embedded tag holds the same guest name, in which case the patch touches only the
        // canonical fields.
        if (!releaseArtistTrack && !embeddedArtistConfirmsIndexedArtist(track, snapshots))
            item.patch.artist = *dominant;
        const CanonicalTrackTags tags = track.resolvedCanonicalTags();
        TrackCanonicalTagPatch canonical;
        // The stored album artist is replaced when it is blank or folds to another name. One that
        // differs only in ways the fold ignores keeps its spelling.
        const QString storedAlbumArtist = Text::trimmed(tags.albumArtist.value_or(QString()));
        if (storedAlbumArtist.isEmpty() || !matches(storedAlbumArtist, *dominant))
            canonical.albumArtist = *dominant;
        // Built from the dominant artist, the artists already stored and the title, and set
        // without comparing it to the stored list. The materiallyEmpty() test below decides
        // whether the whole item still proposes anything.
        canonical.artists = albumGuestArtistsMultiset(*dominant, tags.artists, track.title);
        item.canonicalPatch = canonical;
        // The artists rest on the title and on the library's credits, the album artist on the
        // other tracks of the release.
        item.evidence = {MetadataPatchEvidence::fromField(MetadataPatchField::artists, MetadataPatchField::title),
                         MetadataPatchEvidence::of(MetadataPatchField::artists, MetadataPatchWitness::libraryCredit),
                         MetadataPatchEvidence::of(MetadataPatchField::albumArtist, MetadataPatchWitness::releasePeers)};
        if (item.materiallyEmpty())
            return std::nullopt;

        // Siblings other than this track: a group of 2 reads "1 sibling track", a group of 5 "4
        // sibling tracks".
        const qsizetype others = siblings.size() - 1;
        QString detail = QStringLiteral("Same folder and **album** as %1 sibling track%2").arg(others).arg(others == 1 ? "" : "s")
            + QStringLiteral("; dominant performer is **") + *dominant + QStringLiteral("**. Indexed **title** credits **")
            + guests.join(QStringLiteral(", "))
            + QStringLiteral("** in parentheses — likely a guest on this release, not a separate album.")
            + QStringLiteral(" Keeps **one album tile** in browse by setting **`album_artist`** to the dominant release artist.")
            + QStringLiteral(" Applying sets **`album_artist`** = **") + *dominant + QStringLiteral("**");
        // Names the artist only when the patch changes it, so the text agrees with what applying
        // does.
        if (item.patch.artist)
            detail += QStringLiteral(", **`artist`** = **") + *item.patch.artist + QStringLiteral("**");
        detail += QStringLiteral(", merges guests into **`artists[]`**, and leaves **title** unchanged.");
        // Filed under the dominant artist, where the other rules here pass the track's own artist.
        // A track still indexed under its guest thus appears with its release.
        return makeFinding(QStringLiteral("titleAlbumGuest|") + QString::number(track.id),
                                    MetadataFindingKind::titleAlbumGuestPerformerSuggestion,
                                    QStringLiteral("Album guest track · ") + track.title, detail, *dominant, track.album,
                                    {track.id}, {item}, true, MetadataAutoFixRisk::low);
    };
    return perTrackFindings(tracks, allows, MetadataFindingKind::titleAlbumGuestPerformerSuggestion, visit);
}

// The credited names gate the rule and fill the message. The new list comes from
// artistsMultisetIncludingFeatured, which reads the title itself, and a nullopt from it means
// there is no list to propose.
QList<MetadataFinding> titleFeaturedPerformerArtistsFindings(const QList<Track>& tracks, const KindGate& allows)
{
    using namespace PathMetadataInference;
    const auto visit = [&](const Track& track) -> std::optional<MetadataFinding> {
        const QStringList featured = featuredPerformerNames(track.title);
        if (featured.isEmpty())
            return std::nullopt;
        const std::optional<QStringList> artists =
            artistsMultisetIncludingFeatured(track.artist, track.resolvedCanonicalTags().artists, track.title);
        if (!artists)
            return std::nullopt;
        return makeFinding(
            QStringLiteral("titleFeatArtists|") + QString::number(track.id),
            MetadataFindingKind::titleFeaturedPerformerArtistsSuggestion, QStringLiteral("Featured artist · ") + track.title,
            QStringLiteral("Indexed **title** ends with a **feat./ft./featuring** credit (**") + featured.join(QStringLiteral(", "))
                + QStringLiteral("**`) but multiset **`artists`** does not list the guest yet. Applying adds featured performers "
                                 "to **`artists[]`** and leaves **title** unchanged."),
            track.artist, track.album, {track.id}, {canonicalArtistsItem(track, *artists)}, true, MetadataAutoFixRisk::low);
    };
    return perTrackFindings(tracks, allows, MetadataFindingKind::titleFeaturedPerformerArtistsSuggestion, visit);
}

// Reads partners in two ways from the same bracket, a leading "&" and a "vs." credit, and merges
// them before asking for a new artists list. The indexed artist and the title stay unchanged.
QList<MetadataFinding> titleCollaborationPartnerArtistsFindings(const QList<Track>& tracks,
                                                                const FolderAlbumSiblingIndex& siblingIndex,
                                                                const KindGate& allows)
{
    using namespace PathMetadataInference;
    const auto visit = [&](const Track& track) -> std::optional<MetadataFinding> {
        const auto bracket = extractTrailingBracketCredit(track.title);
        if (!bracket)
            return std::nullopt;
        // "(& B & C)" is one partner: the rest after the ampersand is not split further.
        QStringList ampersand;
        // Strips every leading ampersand with the blanks around it: "& B & C" becomes "B & C", and
        // "& & B" becomes "B". A bracket of ampersands alone ends up empty and adds no partner.
        QString credit = Text::trimmed(bracket->credit);
        if (credit.startsWith(u'&')) {
            while (credit.startsWith(u'&'))
                credit = Text::trimmed(QStringView(credit).mid(1));
            if (!credit.isEmpty())
                ampersand.append(credit);
        }
        // Parses the bracket text afresh, not the stripped copy above, so the two readings do not
        // affect each other.
        const QStringList versus = parseVsCollaborationPartners(Text::trimmed(bracket->credit));
        // Both readings can yield the same name, which must not enter the artists list twice. The
        // ampersand partner comes first, so its spelling wins.
        const QStringList partners = withoutCaseRepeats(ampersand + versus);
        if (partners.isEmpty())
            return std::nullopt;
        // On a release with a dominant artist, a bracket that parses as guest names belongs to the
        // album-guest rule; without this test one track could get two suggestions for the same
        // list. Other brackets on such a release still pass.
        if (cohesiveAlbumDominantArtist(folderAlbumSiblingTracks(track, siblingIndex))) {
            const auto performer = titleTrailingParentheticalPerformerCredit(track.title);
            if (performer && !parseFeaturedCollaborationNameList(performer->performerCredit).isEmpty())
                return std::nullopt;
        }
        const std::optional<QStringList> artists =
            artistsMultisetIncludingPartnerNames(track.artist, track.resolvedCanonicalTags().artists, partners);
        if (!artists)
            return std::nullopt;
        // Partners is not empty here, so at least one reading gave a name: no ampersand means
        // "vs.", no versus means "&", and the neutral label covers a bracket that gave both.
        const QString label = ampersand.isEmpty()  ? QStringLiteral("**vs.** partner")
                              : versus.isEmpty() ? QStringLiteral("**&** guest")
                                                 : QStringLiteral("collaboration partner");
        return makeFinding(
            QStringLiteral("titleCollabPartner|") + QString::number(track.id),
            MetadataFindingKind::titleCollaborationPartnerArtistsSuggestion, QStringLiteral("Collaboration partner · ") + track.title,
            QStringLiteral("Indexed **title** ends with a ") + label + QStringLiteral(" credit (**") + partners.join(QStringLiteral(", "))
                + QStringLiteral("**) but multiset **`artists`** does not list the partner yet. Applying adds the partner to "
                                 "**`artists[]`** and leaves **title** unchanged."),
            track.artist, track.album, {track.id}, {canonicalArtistsItem(track, *artists)}, true, MetadataAutoFixRisk::low);
    };
    return perTrackFindings(tracks, allows, MetadataFindingKind::titleCollaborationPartnerArtistsSuggestion, visit);
}

} // namespace kavro::MetadataAnalysis
