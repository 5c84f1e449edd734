// Diff planning, the findings made of it and their reconciliation with the local findings.
#include "LibraryCore/MusicBrainz/MusicBrainzEnrichment.h"

#include <algorithm>
#include <functional>
#include <QStringList>

#include "LibraryCore/Metadata/MetadataAuditLog.h"
#include "LibraryCore/Metadata/MetadataPatchWitnessGate.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/PathInference/PathInferenceAlbumCleanup.h"
#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MusicBrainzEnrichment {
namespace {

using Family = MusicBrainzFieldFamily;

// What a MusicBrainz match would change on one track. The diffs are the rows shown to the user,
// fills and corrections mixed and told apart by isCorrection; the four patches are what applying
// would write. Narrow patches carry the indexed tags, canonical ones the wider tag set. A value
// written to a patch always comes with a diff, but a diff can stand without a patch, as the ISRC
// row does.
struct PlannedDiffs {
    QList<MusicBrainzFieldDiff> diffs;
    TrackMetadataPatch fillNarrow;
    TrackCanonicalTagPatch fillCanonical;
    TrackMetadataPatch correctionNarrow;
    TrackCanonicalTagPatch correctionCanonical;
};

// What a release title yields once years and catalogue additions are taken off it; each part is
// absent when the title does not hold it.
struct ReleaseAlbum {
    std::optional<QString> album;
    std::optional<int> prefixYear;
    std::optional<int> catalogueYear;
    std::optional<QString> compiledBy;
};

// The steps build on each other: tidy the title, read the year prefix, strip it, then peel the
// trailing decorations from what is left.
ReleaseAlbum releaseAlbum(const MusicBrainzReleaseHint& release)
{
    const QString cleaned = PathMetadataInference::normalizeAlbumPresentation(release.title);
    ReleaseAlbum result;
    // Read from the title before stripping, since the stripped text no longer holds the year.
    result.prefixYear = PathMetadataInference::leadingAlbumYearHyphenPrefixYear(cleaned);
    const QString stripped = PathMetadataInference::stripLeadingAlbumYearHyphenPrefix(cleaned);
    const PathMetadataInference::PeeledCatalogueDecorations peeled = PathMetadataInference::peelTrailingCatalogueDecorations(stripped);
    // A title with nothing left gives no album, which considerString treats as no value from
    // MusicBrainz.
    result.album = Text::trimmedNonEmpty(peeled.album);
    result.catalogueYear = peeled.catalogueYear;
    result.compiledBy = peeled.compiledBy;
    return result;
}

// Compares normal forms, so "The Beatles" and "beatles" agree and no correction is proposed for
// case, accents or a leading "the".
bool agree(const QString& a, const QString& b)
{
    return canonicalName(a) == canonicalName(b);
}

// Writes a MusicBrainz value into the fill patches (true) or the correction patches (false).
using Write = std::function<void(PlannedDiffs&, bool fill, const QString&)>;

// Collects the plan field by field under one set of rules. The order of the consider calls is the
// order of the diffs, and so of the lines and labels the user reads. It keeps a reference to the
// rules, which must outlive it.
class Planner {
public:
    Planner(const MusicBrainzFixRules& rules) : m_rules(rules) {}

    // Decides between a fill, a correction and nothing. With a blank local genre and "Jazz" from
    // MusicBrainz it plans a fill, shown from "(empty)", if fillEmpty is on. With "Rock" stored it
    // plans a correction, but only if the family's correction is enabled.
    void considerString(Family family, const std::optional<QString>& localRaw, const std::optional<QString>& mbRaw,
                        const std::function<bool(const QString&)>& isPlaceholder, const Write& write,
                        const QString& emptyDisplay = QStringLiteral("(empty)"), const QString& localPrefix = {})
    {
        const QString local = Text::trimmed(localRaw.value_or(QString()));
        const QString mb = Text::trimmed(mbRaw.value_or(QString()));
        // A blank MusicBrainz value never erases a local one.
        if (mb.isEmpty())
            return;
        // A placeholder such as "Unknown Artist" counts as a gap. The function is tested before
        // the call because several fields pass none, and calling an empty std::function throws.
        if (local.isEmpty() || (isPlaceholder && isPlaceholder(local))) {
            if (m_rules.fillEmpty) {
                write(plan, true, mb);
                plan.diffs.append({family, emptyDisplay, mb, false});
            }
            // Leaves even when filling is off, so a gap is never offered as a correction instead.
            return;
        }
        if (agree(local, mb))
            return;
        if (MusicBrainzFieldFamilies::isCorrectEnabled(family, m_rules)) {
            // The bare value goes into the patch; localPrefix only marks the displayed text, to
            // tell apart fields that share the credits family.
            write(plan, false, mb);
            plan.diffs.append({family, localPrefix + local, mb, true});
        }
    }

    // The numeric counterpart, comparing exactly. The display text is separate from the number
    // written: a year fill may show a full release date while the patch receives only the year.
    void considerNumber(Family family, const std::optional<qint64>& local, const std::optional<qint64>& mb,
                        const QString& mbDisplay, const std::function<void(PlannedDiffs&, bool, qint64)>& write)
    {
        if (!mb)
            return;
        // Only an absent number is a gap. A stored 0 is a value, so 0 against 5 is a correction
        // and needs that family enabled.
        if (!local) {
            if (m_rules.fillEmpty) {
                write(plan, true, *mb);
                plan.diffs.append({family, QStringLiteral("(empty)"), mbDisplay, false});
            }
            return;
        }
        if (*local != *mb && MusicBrainzFieldFamilies::isCorrectEnabled(family, m_rules)) {
            write(plan, false, *mb);
            plan.diffs.append({family, QString::number(*local), mbDisplay, true});
        }
    }

    PlannedDiffs plan;

private:
    const MusicBrainzFixRules& m_rules;
};

// Returns a reference into the plan, so the write callbacks assign through it; one callback
// thereby serves both fills and corrections.
TrackMetadataPatch& narrow(PlannedDiffs& p, bool fill)
{
    return fill ? p.fillNarrow : p.correctionNarrow;
}

TrackCanonicalTagPatch& canonical(PlannedDiffs& p, bool fill)
{
    return fill ? p.fillCanonical : p.correctionCanonical;
}

// Builds a key that ignores order and spelling variants: "Bob, Alice" and "alice, Bob" both give
// "alice|bob". Repeated names stay, so a list naming Ann twice differs from one naming her once.
QString performersKey(const QStringList& names)
{
    QStringList keys;
    for (const QString& name : names)
        keys.append(canonicalName(name));
    std::sort(keys.begin(), keys.end());
    return keys.join(u'|');
}

// Compares every supported field of the track with the accepted hit and the chosen release. Title,
// artist, genre, the people credited and the ISRC come from the hit and are considered even
// without a release; album, album artist, label, year, numbers and compiler need one.
PlannedDiffs planDiffs(const Track& track, const MusicBrainzRecordingHit& hit,
                       const std::optional<MusicBrainzReleaseHint>& release, const MusicBrainzFixRules& rules)
{
    // Fields without a column in the narrow patch are compared against these tags. A track that
    // carries none gets them projected from its own fields.
    const CanonicalTrackTags tags = track.canonicalTags ? *track.canonicalTags : CanonicalTrackTags::projectingHotTrack(track);
    Planner planner(rules);
    const auto artistPlaceholder = [](const QString& text) { return isPlaceholderArtist(text); };
    const auto albumPlaceholder = [](const QString& text) { return isPlaceholderAlbum(text); };

    planner.considerString(Family::title, track.title, hit.recordingTitle, {}, [](PlannedDiffs& p, bool fill, const QString& v) {
        // A field known to both patches is written to both, so the indexed value and the canonical
        // tag stay equal after applying.
        narrow(p, fill).title = v;
        canonical(p, fill).title = v;
    });
    planner.considerString(Family::artist, track.artist, hit.artistName, artistPlaceholder,
                           [](PlannedDiffs& p, bool fill, const QString& v) {
                               narrow(p, fill).artist = v;
                               canonical(p, fill).artist = v;
                           });
    // Present exactly when a release is, so the checks on either one below agree.
    const std::optional<ReleaseAlbum> derived = release ? std::optional(releaseAlbum(*release)) : std::nullopt;
    if (derived)
        planner.considerString(Family::album, track.album, derived->album, albumPlaceholder,
                               [](PlannedDiffs& p, bool fill, const QString& v) {
                                   narrow(p, fill).album = v;
                                   canonical(p, fill).album = v;
                               });
    // The narrow patch has no album artist, so this goes to the canonical patch alone; label and
    // most credits do the same.
    if (release)
        planner.considerString(Family::albumArtist, tags.albumArtist, release->albumArtist, {},
                               [](PlannedDiffs& p, bool fill, const QString& v) { canonical(p, fill).albumArtist = v; });
    planner.considerString(Family::genre, track.genre, hit.genre, {}, [](PlannedDiffs& p, bool fill, const QString& v) {
        narrow(p, fill).genre = v;
        canonical(p, fill).genre = v;
    });
    if (release)
        planner.considerString(Family::label, tags.label, release->label, {},
                               [](PlannedDiffs& p, bool fill, const QString& v) { canonical(p, fill).label = v; });

    if (release) {
        // The release's own year comes first, then the title's prefix year, then its catalogue
        // year. With no release year, a prefix of 1994 and a catalogue year of 2001, the result is
        // 1994.
        std::optional<qint64> year = release->year;
        if (!year && derived)
            year = derived->prefixYear ? std::optional<qint64>(*derived->prefixYear)
                                       : derived->catalogueYear ? std::optional<qint64>(*derived->catalogueYear) : std::nullopt;
        if (year) {
            // Only the display uses the full date. A release dated 1997-01-20 against a local 1997
            // gives no diff, because the years are equal.
            const QString display = release->releaseDate ? *release->releaseDate : QString::number(*year);
            const std::optional<qint64> local = track.year ? std::optional<qint64>(*track.year) : std::nullopt;
            planner.considerNumber(Family::year, local, year, display, [](PlannedDiffs& p, bool fill, qint64 v) {
                narrow(p, fill).year = v;
                canonical(p, fill).year = v;
            });
        }
        const std::optional<qint64> localTrack = track.trackNumber ? std::optional<qint64>(*track.trackNumber) : std::nullopt;
        // considerNumber would cope with an absent number, but its display argument dereferences
        // the number first, so the check must be out here.
        if (release->trackNumber)
            planner.considerNumber(Family::trackNumber, localTrack, release->trackNumber, QString::number(*release->trackNumber),
                                   [](PlannedDiffs& p, bool fill, qint64 v) {
                                       narrow(p, fill).trackNumber = v;
                                       canonical(p, fill).track = v;
                                   });
        const std::optional<qint64> localDisc = track.discNumber ? std::optional<qint64>(*track.discNumber) : std::nullopt;
        if (release->discNumber)
            planner.considerNumber(Family::discNumber, localDisc, release->discNumber, QString::number(*release->discNumber),
                                   [](PlannedDiffs& p, bool fill, qint64 v) {
                                       narrow(p, fill).discNumber = v;
                                       canonical(p, fill).disc = v;
                                   });
    }

    planner.considerString(Family::credits, track.composer, hit.composer, {}, [](PlannedDiffs& p, bool fill, const QString& v) {
        narrow(p, fill).composer = v;
        canonical(p, fill).composer = v;
    });
    if (derived && derived->compiledBy && !Text::isBlank(*derived->compiledBy))
        planner.considerString(Family::credits, tags.compiledBy, derived->compiledBy, {},
                               [](PlannedDiffs& p, bool fill, const QString& v) {
                                   // Naming a compiler also marks the track as part of a
                                   // compilation; the two are written together or not at all.
                                   canonical(p, fill).compiledBy = v;
                                   canonical(p, fill).isCompilation = true;
                               },
                               QStringLiteral("compiled by (empty)"), QStringLiteral("compiled by "));
    planner.considerString(Family::credits, tags.remixer, hit.remixer, {},
                           [](PlannedDiffs& p, bool fill, const QString& v) { canonical(p, fill).remixer = v; },
                           QStringLiteral("remixer (empty)"), QStringLiteral("remixer "));
    planner.considerString(Family::credits, tags.producer, hit.producer, {},
                           [](PlannedDiffs& p, bool fill, const QString& v) { canonical(p, fill).producer = v; });
    planner.considerString(Family::credits, tags.engineer, hit.engineer, {},
                           [](PlannedDiffs& p, bool fill, const QString& v) { canonical(p, fill).engineer = v; });
    planner.considerString(Family::credits, tags.mixer, hit.mixer, {},
                           [](PlannedDiffs& p, bool fill, const QString& v) { canonical(p, fill).mixer = v; });

    PlannedDiffs& plan = planner.plan;
    // Performers are a list, so the fill and correction rules of considerString are repeated here
    // by hand. An empty list from MusicBrainz changes nothing.
    if (!hit.performers.isEmpty()) {
        const QString mbList = hit.performers.join(QLatin1String(", "));
        if (tags.performers.isEmpty()) {
            if (rules.fillEmpty) {
                plan.fillCanonical.performers = hit.performers;
                plan.diffs.append({Family::credits, QStringLiteral("performers (empty)"), mbList, false});
            }
        } else if (rules.correctCredits && performersKey(tags.performers) != performersKey(hit.performers)) {
            // The whole list is replaced, not merged with the local names.
            plan.correctionCanonical.performers = hit.performers;
            plan.diffs.append({Family::credits, QStringLiteral("performers ") + tags.performers.join(QLatin1String(", ")),
                               mbList, true});
        }
    }
    const QString isrc = Text::trimmed(hit.isrc.value_or(QString()));
    // The ISRC is shown but put in no patch. correctISRC decides which finding lists it, and it
    // appears only when that finding has another change to make: with correctISRC on and just a
    // genre fill planned, it is not shown.
    if (!isrc.isEmpty() && (rules.fillEmpty || rules.correctISRC))
        plan.diffs.append({Family::isrc, QStringLiteral("(not stored)"), isrc, rules.correctISRC});
    return plan;
}

// Turns one half of the plan into a finding with a single patch item. Gives nothing when the patch
// changes nothing, when there are no diffs to show, or when the witness gate turns the finding
// down.
std::optional<MetadataFinding> makeFinding(const Track& track, const MusicBrainzRecordingHit& hit, MetadataFindingKind kind,
                                           const QList<MusicBrainzFieldDiff>& diffs, const TrackMetadataPatch& narrowPatch,
                                           const TrackCanonicalTagPatch& canonicalPatch)
{
    MetadataPatchItem item;
    item.trackId = track.id;
    item.patch = narrowPatch;
    // The canonical patch is set only when it holds something, so its absence means there is no
    // canonical change.
    if (!canonicalPatch.isEmpty())
        item.canonicalPatch = canonicalPatch;
    // Stops a half whose only diff is the ISRC, which has a row to show but nothing to write.
    if (item.materiallyEmpty() || diffs.isEmpty())
        return std::nullopt;
    // The evidence is a fixed list, attached whether or not the patch sets each field. The gate
    // below sees it, so it must be in place before the item is copied into the finding.
    for (const MetadataPatchField field : {MetadataPatchField::title, MetadataPatchField::artist, MetadataPatchField::artists,
                                           MetadataPatchField::album, MetadataPatchField::albumArtist, MetadataPatchField::track,
                                           MetadataPatchField::trackTotal, MetadataPatchField::disc, MetadataPatchField::discTotal,
                                           MetadataPatchField::year, MetadataPatchField::genre})
        item.evidence.append(MetadataPatchEvidence::of(field, MetadataPatchWitness::musicBrainz));
    QStringList lines;
    for (const MusicBrainzFieldDiff& diff : diffs)
        lines.append(diff.line());
    MetadataFinding finding;
    // Made of the kind and the track id alone, so the same track gets the same id on a later run.
    finding.id = toText(kind) + u'-' + QString::number(track.id);
    finding.kind = kind;
    finding.summary = summary(kind, diffs);
    finding.detail = QStringLiteral("MusicBrainz recording ") + hit.recordingMBID + QStringLiteral(" (score ")
                     + QString::number(hit.score)
                     + QStringLiteral("). Local tags stay the source of truth until you apply. This does not change "
                                      "how Kavro clusters albums.\n\nLocal \u2192 MusicBrainz\n")
                     + lines.join(u'\n');
    // The heading shows the names as they will read once the patch is applied, falling back to the
    // stored ones.
    finding.albumArtist = narrowPatch.artist ? *narrowPatch.artist : track.artist;
    finding.albumTitle = narrowPatch.album ? *narrowPatch.album : track.album;
    finding.affectedTrackIds = {track.id};
    finding.suggestedPatches = {item};
    finding.isAutoFixable = true;
    finding.autoFixRisk = MetadataAutoFixRisk::medium;
    // The match is the witness, checked at the same gate as every other rule's.
    const QList<Track> library{track};
    // The gate works on a list in place and may empty it, so the finding is wrapped in a list of
    // one and read back from there.
    QList<MetadataFinding> gated{finding};
    MetadataPatchWitnessGate(library, MetadataPatchWitnessGate::Options{.musicBrainzMatches = true}).admitFindings(gated);
    if (gated.isEmpty())
        return std::nullopt;
    return gated.first();
}

// The family labels a reconciled fill item still changes, in family order.
QList<MusicBrainzFieldDiff> remainingFamilies(const MetadataPatchItem& item)
{
    // Family labels are all that summary reads, so the value texts stay empty. Narrow and
    // canonical settings of one field count as one family.
    QList<MusicBrainzFieldDiff> diffs;
    const TrackMetadataPatch& n = item.patch;
    const TrackCanonicalTagPatch c = item.canonicalPatch.value_or(TrackCanonicalTagPatch{});
    const auto add = [&](bool present, Family family) {
        if (present)
            diffs.append({family, {}, {}, false});
    };
    add(n.title || c.title, Family::title);
    add(n.artist || c.artist, Family::artist);
    add(n.album || c.album, Family::album);
    add(c.albumArtist.has_value(), Family::albumArtist);
    add(n.genre || c.genre, Family::genre);
    add(c.label.has_value(), Family::label);
    add(n.year || c.year || c.releaseDate, Family::year);
    add(n.trackNumber || c.track, Family::trackNumber);
    add(n.discNumber || c.disc, Family::discNumber);
    add(n.composer || c.composer || c.compiledBy || c.remixer || c.producer || c.engineer || c.mixer || c.performers,
        Family::credits);
    return diffs;
}

} // namespace

// Each label is named once, in order of first appearance: diffs for artist, composer and remixer
// read "artist, credits", since the last two share a family.
QString summary(MetadataFindingKind kind, const QList<MusicBrainzFieldDiff>& diffs)
{
    QStringList labels;
    for (const MusicBrainzFieldDiff& diff : diffs) {
        const QString label = MusicBrainzFieldFamilies::displayName(diff.family);
        if (!labels.contains(label))
            labels.append(label);
    }
    const QString prefix = kind == MetadataFindingKind::musicBrainzCorrection ? QStringLiteral("MusicBrainz suggests correcting ")
                           : kind == MetadataFindingKind::musicBrainzFill     ? QStringLiteral("MusicBrainz can fill ")
                                                                              : QStringLiteral("MusicBrainz \u00b7 ");
    return prefix + labels.join(QLatin1String(", "));
}

// The pipeline for one track: pick the accepted hit, choose its release, plan the diffs, split
// them by kind and build up to two findings. No acceptable hit or no differences gives an empty
// list.
QList<MetadataFinding> findings(const Track& track, const QList<MusicBrainzRecordingHit>& hits, const MusicBrainzFixRules& rules)
{
    const std::optional<MusicBrainzRecordingHit> hit = acceptedHit(track, hits, rules);
    if (!hit)
        return {};
    // There may be no chosen release; planning then covers only the fields the hit itself
    // supplies.
    const PlannedDiffs plan = planDiffs(track, *hit, chosenRelease(track, *hit, rules), rules);
    if (plan.diffs.isEmpty())
        return {};
    QList<MusicBrainzFieldDiff> fills, corrections;
    // Splitting keeps the order within each kind, so each finding lists its lines as they were
    // planned.
    for (const MusicBrainzFieldDiff& diff : plan.diffs)
        (diff.isCorrection ? corrections : fills).append(diff);
    QList<MetadataFinding> result;
    // Either half can come back empty without affecting the other. The fill is appended first, and
    // finding() relies on that.
    if (auto fill = makeFinding(track, *hit, MetadataFindingKind::musicBrainzFill, fills, plan.fillNarrow, plan.fillCanonical))
        result.append(*fill);
    if (auto correction = makeFinding(track, *hit, MetadataFindingKind::musicBrainzCorrection, corrections,
                                      plan.correctionNarrow, plan.correctionCanonical))
        result.append(*correction);
    return result;
}

std::optional<MetadataFinding> finding(const Track& track, const QList<MusicBrainzRecordingHit>& hits,
                                       const MusicBrainzFixRules& rules)
{
    const QList<MetadataFinding> all = findings(track, hits, rules);
    // When the track has both kinds, this is the fill; the correction is reachable only through
    // findings().
    return all.isEmpty() ? std::nullopt : std::optional(all.first());
}

// Works in two passes: first it notes which tracks have a local suggestion for which field, then
// it strips the claimed fields from the fills. Fills left with nothing are dropped, and the inputs
// are not changed.
QList<MetadataFinding> reconcilingWithLocalFindings(const QList<MetadataFinding>& musicBrainzFindings,
                                                    const QList<MetadataFinding>& localFindings,
                                                    const MusicBrainzFixRules& rules)
{
    // One set of track ids per field, so a local title suggestion for track 7 blocks a title fill
    // for track 7 but not its year.
    QSet<qint64> title, artist, album, year, genre, trackNumber, discNumber, composer;
    for (const MetadataFinding& local : localFindings) {
        // MusicBrainz findings may sit in the local list too; they must not claim fields against
        // themselves.
        if (isMusicBrainz(local.kind))
            continue;
        for (const MetadataPatchItem& item : local.suggestedPatches) {
            const TrackMetadataPatch& p = item.patch;
            const auto claim = [&](bool sets, QSet<qint64>& set) {
                if (sets)
                    set.insert(item.trackId);
            };
            claim(p.title.has_value(), title);
            claim(p.artist.has_value(), artist);
            claim(p.album.has_value(), album);
            claim(p.year.has_value(), year);
            claim(p.genre.has_value(), genre);
            claim(p.trackNumber.has_value(), trackNumber);
            claim(p.discNumber.has_value(), discNumber);
            claim(p.composer.has_value(), composer);
        }
    }

    QList<MetadataFinding> output;
    qint64 removed = 0;
    for (const MetadataFinding& finding : musicBrainzFindings) {
        if (finding.kind == MetadataFindingKind::musicBrainzCorrection) {
            output.append(finding);
            continue;
        }
        if (finding.kind != MetadataFindingKind::musicBrainzFill)
            continue;
        QList<MetadataPatchItem> items;
        QList<MusicBrainzFieldDiff> families;
        // Taken by value, so clearing fields leaves the caller's finding as it was.
        for (MetadataPatchItem item : finding.suggestedPatches) {
            // A working copy, since the item may have no canonical patch; it is put back once the
            // clearing is done.
            TrackCanonicalTagPatch c = item.canonicalPatch.value_or(TrackCanonicalTagPatch{});
            const qint64 id = item.trackId;
            // Clears a field only if it is set, a local finding claims it for this track, and the
            // user has not asked MusicBrainz to correct that family. With a local year for track 7
            // and correctYear off, the fill's year goes; with correctYear on, it stays. Each
            // clearing counts, so a year in both patches adds two to removed.
            const auto drop = [&](bool sets, const QSet<qint64>& claimed, bool kept, auto&& clear) {
                if (sets && claimed.contains(id) && !kept) {
                    clear();
                    ++removed;
                }
            };
            drop(item.patch.year.has_value(), year, rules.correctYear, [&] { item.patch.year.reset(); });
            // The release date belongs to the year claim: leaving it would bring in a MusicBrainz
            // date beside the local year. Both go as one removal.
            drop(c.year || c.releaseDate, year, rules.correctYear, [&] {
                c.year.reset();
                c.releaseDate.reset();
            });
            drop(item.patch.title.has_value(), title, rules.correctTitle, [&] { item.patch.title.reset(); });
            drop(c.title.has_value(), title, rules.correctTitle, [&] { c.title.reset(); });
            drop(item.patch.artist.has_value(), artist, rules.correctArtist, [&] { item.patch.artist.reset(); });
            drop(c.artist.has_value(), artist, rules.correctArtist, [&] { c.artist.reset(); });
            drop(item.patch.album.has_value(), album, rules.correctAlbum, [&] { item.patch.album.reset(); });
            drop(c.album.has_value(), album, rules.correctAlbum, [&] { c.album.reset(); });
            drop(item.patch.genre.has_value(), genre, rules.correctGenre, [&] { item.patch.genre.reset(); });
            drop(item.patch.trackNumber.has_value(), trackNumber, rules.correctTrackNumber, [&] { item.patch.trackNumber.reset(); });
            drop(item.patch.discNumber.has_value(), discNumber, rules.correctDiscNumber, [&] { item.patch.discNumber.reset(); });
            drop(item.patch.composer.has_value(), composer, rules.correctCredits, [&] { item.patch.composer.reset(); });
            // An emptied canonical patch becomes absent again, as makeFinding would have left it,
            // before the item is tested for emptiness.
            item.canonicalPatch = c.isEmpty() ? std::nullopt : std::optional(c);
            if (item.materiallyEmpty())
                continue;
            families.append(remainingFamilies(item));
            items.append(item);
        }
        if (items.isEmpty())
            continue;
        // The rest of the finding is kept, but the summary is rebuilt from the surviving items so
        // that it does not promise a field just removed.
        MetadataFinding kept = finding;
        kept.suggestedPatches = items;
        kept.summary = summary(MetadataFindingKind::musicBrainzFill, families);
        output.append(kept);
    }
    // Logged once per call and only if something was cleared; the size passed along includes the
    // corrections that went through untouched.
    if (removed >= 1)
        MetadataAuditLog::musicBrainzSuppressedLocalConflicts(removed, output.size());
    return output;
}

QList<MetadataFinding> suppressingLocalFieldConflicts(const QList<MetadataFinding>& musicBrainzFindings,
                                                      const QList<MetadataFinding>& localFindings)
{
    // Fixed rules take the place of the user's settings here. The values are positional, so
    // reordering the members of MusicBrainzFixRules would change their meaning without a compile
    // error.
    MusicBrainzFixRules rules{true, false, false, false, false, false, false, false, false, false, false, false, true,
                              MusicBrainzFixRules::defaultLookupCap};
    return reconcilingWithLocalFindings(musicBrainzFindings, localFindings, rules);
}

} // namespace kavro::MusicBrainzEnrichment
