/*
 * Turns credits and tempo marks written in a title into proposed tag changes. Each of the three
 * rules defines a visitor that reads one track and returns a finding or nothing, and
 * perTrackFindings takes it along with the gate and the rule's kind. A visitor parses the title,
 * compares the outcome with the track's resolved canonical tags, and stops when nothing would
 * change. Otherwise it fills a patch item and passes it to annotationFinding, which gives the
 * findings their common shape. No state is kept between tracks.
 */
#include "LibraryCore/Metadata/Analysis/TitleAnnotationChecks.h"

#include "LibraryCore/Metadata/MetadataCreditPhraseNormalizer.h"
#include "LibraryCore/PathInference/PathInferenceRemixCredits.h"
#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"
#include "LibraryCore/Support/CanonicalText.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataAnalysis {

namespace {


// The id joins the rule's prefix and the track id, for example "titleBPM|12", so the three rules
// can report on the same track without a clash. Artist and album come from the track as stored.
// The detail and the item are taken by value so they can be moved onward.
MetadataFinding annotationFinding(const Track& track, const QString& prefix, MetadataFindingKind kind, const QString& summary,
                                  QString detail, MetadataPatchItem item)
{
    using namespace PathMetadataInference;
    return makeFinding(prefix + u'|' + QString::number(track.id), kind, summary + track.title, std::move(detail), track.artist,
                       track.album, {track.id}, {std::move(item)}, true, MetadataAutoFixRisk::low);
}

// Trims again after each removed sign, because a space may stand before the next one: "& & Name"
// becomes "Name". A text of nothing but ampersands becomes empty, which the remixer rule reads as
// no credit.
QString withoutLeadingAmpersands(QStringView text)
{
    using namespace PathMetadataInference;
    QString rest = Text::trimmed(text);
    while (rest.startsWith(u'&'))
        rest = Text::trimmed(QStringView(rest).mid(1));
    return rest;
}

} // namespace

// Order matters: {"A", "B"} and {"B", "A"} differ. Blank entries are dropped from the stored list
// only, so {"A", "", "B"} equals {"A", "B"}, while a blank in names would count as a name.
bool artistsFoldEqual(const QStringList& stored, const QStringList& names)
{
    using namespace PathMetadataInference;
    QStringList kept;
    for (const QString& entry : stored) {
        if (const QString trimmed = Text::trimmed(entry); !trimmed.isEmpty())
            kept.append(trimmed);
    }
    // This check also protects the loop below, which uses the same index for both lists.
    if (kept.size() != names.size())
        return false;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (comparisonFold(kept[i]) != comparisonFold(names[i]))
            return false;
    }
    return true;
}

// Proposes a remixer when the title's credit differs from the stored one, and may add an artist
// list to the same patch. The plain patch stays empty, so the title is not touched.
QList<MetadataFinding> titleRemixerCreditFindings(const QList<Track>& tracks, const KindGate& allows)
{
    using namespace PathMetadataInference;
    const auto visit = [&](const Track& track) -> std::optional<MetadataFinding> {
        // Read in the last bracket, as indexing reads it: "Song (Live) (X Remix)" credits X, not "Live) (X".
        const std::optional<QString> credit = extractTrailingRemixerCreditRawBeforeRemixWord(track.title);
        if (!credit)
            return std::nullopt;
        // The credit is first reduced to its remixer part, and only then are leading ampersands
        // removed, since that reduction can leave one in front.
        const QString remixer = withoutLeadingAmpersands(remixerOnlyFromParenPerformerSeparator(*credit));
        if (remixer.isEmpty())
            return std::nullopt;
        const CanonicalTrackTags tags = track.resolvedCanonicalTags();
        const QString existing = Text::trimmed(tags.remixer.value_or(QString()));
        // A remixer that already matches ends the visit, so the artist list is not proposed on its
        // own even if it differs. The comparison is folded, so a difference the fold ignores does
        // not count.
        if (!existing.isEmpty() && comparisonFold(existing) == comparisonFold(remixer))
            return std::nullopt;
        TrackCanonicalTagPatch canonical;
        canonical.remixer = remixer;
        if (const auto performers = extractTrailingRemixPerformersRaw(track.title)) {
            const QStringList names = parseFeaturedCollaborationNameList(*performers);
            // A single name is not written as artists; the list is set only for two or more names
            // that differ from the stored ones.
            if (names.size() > 1 && !artistsFoldEqual(tags.artists, names))
                canonical.artists = names;
        }
        QString detail = QStringLiteral("Indexed **title** ends with a remix credit (**") + remixer
            + QStringLiteral("**). Applying sets canonical **`remixer`** = **`") + remixer + QStringLiteral("`**");
        // The message follows the patch: artists are mentioned only when the patch sets them.
        if (canonical.artists)
            detail += QStringLiteral(" and **`artists`** = **") + canonical.artists->join(QStringLiteral(", ")) + QStringLiteral("**");
        detail += QStringLiteral(" and leaves **title** unchanged.");
        MetadataPatchItem item;
        item.trackId = track.id;
        item.canonicalPatch = canonical;
        item.evidence = {MetadataPatchEvidence::fromField(MetadataPatchField::artists, MetadataPatchField::title)};
        return annotationFinding(track, QStringLiteral("titleRemixer"), MetadataFindingKind::titleRemixerCreditSuggestion,
                                          QStringLiteral("Remixer from title · "), detail, item);
    };
    return perTrackFindings(tracks, allows, MetadataFindingKind::titleRemixerCreditSuggestion, visit);
}

// Moves a tempo from the title into the bpm tag. Title and tempo are judged separately, and a
// finding is made if either would change.
QList<MetadataFinding> titleBPMAnnotationFindings(const QList<Track>& tracks, const KindGate& allows)
{
    using namespace PathMetadataInference;
    const auto visit = [&](const Track& track) -> std::optional<MetadataFinding> {
        const auto annotation = titleBPMAnnotation(track.title);
        // Values outside 1 to 999 are not taken as a tempo, so 0 or 1000 leaves the track without
        // a finding.
        if (!annotation || annotation->bpm < 1 || annotation->bpm > 999)
            return std::nullopt;
        const bool tempoMatches = track.resolvedCanonicalTags().bpm == qint64(annotation->bpm);
        const bool titleUnchanged = comparisonFold(track.title) == comparisonFold(annotation->coreTitle);
        if (titleUnchanged && tempoMatches)
            return std::nullopt;
        MetadataPatchItem item;
        item.trackId = track.id;
        // The title is patched only when the core title differs after folding; otherwise the patch
        // carries the tempo alone.
        if (!titleUnchanged)
            item.patch.title = annotation->coreTitle;
        TrackCanonicalTagPatch canonical;
        // Set even if the stored tempo already matches, in which case the title change is the real
        // effect and the tag keeps its value.
        canonical.bpm = annotation->bpm;
        item.canonicalPatch = canonical;
        item.evidence = {MetadataPatchEvidence::own(MetadataPatchField::title)};
        const QString bpm = QString::number(annotation->bpm);
        const QString titleClause = titleUnchanged ? QStringLiteral(" **title** unchanged,")
                                                   : QStringLiteral(" **title** = **`") + annotation->coreTitle + QStringLiteral("`**,");
        return annotationFinding(track, QStringLiteral("titleBPM"), MetadataFindingKind::titleBPMAnnotationSuggestion,
                                          QStringLiteral("BPM from title · "),
                                          QStringLiteral("Indexed **title** carries a tempo annotation (**") + bpm
                                              + QStringLiteral(" BPM**). Applying sets canonical **`bpm`** = **`") + bpm
                                              + QStringLiteral("`**,") + titleClause + QStringLiteral(" removing the inline BPM stamp."),
                                          item);
    };
    return perTrackFindings(tracks, allows, MetadataFindingKind::titleBPMAnnotationSuggestion, visit);
}

// Checks the title and the stored remixer separately and puts both changes in one item, so a track
// gets at most one finding here.
QList<MetadataFinding> titleCreditAbbreviationFindings(const QList<Track>& tracks, const KindGate& allows)
{
    using namespace PathMetadataInference;
    using namespace MetadataCreditPhraseNormalizer;
    const auto visit = [&](const Track& track) -> std::optional<MetadataFinding> {
        MetadataPatchItem item;
        item.trackId = track.id;
        item.evidence = {MetadataPatchEvidence::own(MetadataPatchField::title)};
        if (const QString title = Text::trimmed(track.title); !title.isEmpty()) {
            // Read from the inside out: the bare featuring tail, then the featuring lead-ins, then
            // versus, then remix. Each step works on the text the previous one returned, so a new
            // order could give other results.
            const QString normalized =
                normalizeRemixAbbreviations(normalizeVsLeadIns(normalizeFeatLeadIns(normalizeUnparenthesizedFeatTail(title))));
            // Compared with the trimmed title, so outer white space alone does not raise this
            // finding. If something else changed, the patch holds the trimmed text.
            if (!Text::canonicallyEqual(normalized, title))
                item.patch.title = normalized;
        }
        const CanonicalTrackTags tags = track.resolvedCanonicalTags();
        if (const QString remixer = Text::trimmed(tags.remixer.value_or(QString())); !remixer.isEmpty()) {
            // Only the remix step runs on this field; featuring and versus spellings in a remixer
            // stay as they are.
            const QString normalized = normalizeRemixAbbreviations(remixer);
            if (!Text::canonicallyEqual(normalized, remixer)) {
                TrackCanonicalTagPatch canonical;
                canonical.remixer = normalized;
                item.canonicalPatch = canonical;
            }
        }
        // Reached with neither change set when both texts were empty or already in normal form.
        if (item.materiallyEmpty())
            return std::nullopt;
        return annotationFinding(
            track, QStringLiteral("titleCreditAbbrev"), MetadataFindingKind::titleCreditAbbreviationNormalizationSuggestion,
            QStringLiteral("Normalize credit abbreviations · "),
            QStringLiteral("Indexed **title** or **`remixer`** uses shorthand credit spelling (**`RMX`**, **`ft.`**, "
                           "**`featuring`**, **`Versus`**, …). Applying rewrites to canonical forms: **`Remix`**, **`Feat.`**, "
                           "**`vs.`**."),
            item);
    };
    return perTrackFindings(tracks, allows, MetadataFindingKind::titleCreditAbbreviationNormalizationSuggestion, visit);
}

} // namespace kavro::MetadataAnalysis
