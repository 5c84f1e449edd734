#include "KavroApp/MetadataTools/TrackMetadataEditorDraft.h"

#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Support/CanonicalText.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

using Policy = TrackMetadataEditorInputPolicy;

QString numberText(const std::optional<int>& value)
{
    return value ? QString::number(*value) : QString();
}

QString numberText(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : QString();
}

std::optional<QStringList> parseMultiset(const QString& text)
{
    QStringList values;
    for (const QString& piece : text.split(u';', Qt::SkipEmptyParts)) {
        QString trimmed = Text::trimmed(piece);
        if (!trimmed.isEmpty())
            values.append(std::move(trimmed));
    }
    if (values.isEmpty())
        return std::nullopt;
    return values;
}

// A list is written only when its text differs from the one the draft was made with: a stored
// entry that itself holds ";" would otherwise be split into several by any save.
void mergeCanonicalMultiset(std::optional<QStringList>& facet, const QString& draftText, const QStringList& prior)
{
    if (Text::canonicallyEqual(draftText, CanonicalTrackTags::normalizedMultiValueFacet(prior)))
        return;
    const QStringList next = parseMultiset(draftText).value_or(QStringList());
    QStringList stored;
    for (const QString& value : prior)
        if (QString trimmed = Text::trimmed(value); !trimmed.isEmpty())
            stored.append(std::move(trimmed));
    const bool equal = next.size() == stored.size()
        && std::equal(next.begin(), next.end(), stored.begin(), [](const QString& a, const QString& b) { return Text::canonicallyEqual(a, b); });
    if (!equal && !next.isEmpty())
        facet = next;
}

template <typename Stored>
void diffNumber(std::optional<qint64>& target, const QString& text, Policy::Range range, const Stored& stored)
{
    const std::optional<qint64> parsed = Policy::parseOptionalInt(text, range);
    if (parsed && (!stored || qint64(*stored) != *parsed))
        target = parsed;
}

template <typename Stored>
void diffNumber(std::optional<int>& target, const QString& text, Policy::Range range, const Stored& stored)
{
    std::optional<qint64> wide;
    diffNumber(wide, text, range, stored);
    if (wide)
        target = int(*wide);
}

void diffTrimmed(std::optional<QString>& target, const QString& draft, const std::optional<QString>& stored)
{
    const QString next = Text::trimmed(draft);
    if (!Text::canonicallyEqual(next, Text::trimmed(stored.value_or(QString()))))
        target = next;
}

} // namespace

TrackMetadataEditorDraft TrackMetadataEditorDraft::from(const Track& track)
{
    const CanonicalTrackTags tags = track.canonicalTags ? *track.canonicalTags : CanonicalTrackTags::projectingHotTrack(track);
    TrackMetadataEditorDraft draft;
    draft.trackId = track.id;
    draft.title = track.title;
    draft.subtitle = tags.subtitle.value_or(QString());
    draft.artist = track.artist;
    draft.album = track.album;
    draft.trackNumberText = numberText(track.trackNumber);
    draft.discNumberText = numberText(track.discNumber);
    draft.trackTotalText = numberText(tags.trackTotal);
    draft.discTotalText = numberText(tags.discTotal);
    draft.yearText = numberText(track.year);
    draft.genre = track.genre.value_or(QString());
    draft.composer = track.composer.value_or(QString());
    draft.label = tags.label.value_or(QString());
    draft.bpmText = numberText(tags.bpm);
    draft.remixer = tags.remixer.value_or(QString());
    draft.mixer = tags.mixer.value_or(QString());
    draft.producer = tags.producer.value_or(QString());
    draft.engineer = tags.engineer.value_or(QString());
    draft.arranger = tags.arranger.value_or(QString());
    draft.conductor = tags.conductor.value_or(QString());
    draft.compiledBy = tags.compiledBy.value_or(QString());
    draft.albumArtist = tags.albumArtist.value_or(QString());
    draft.artistsMultiset = CanonicalTrackTags::normalizedMultiValueFacet(tags.artists);
    draft.genresMultiset = CanonicalTrackTags::normalizedMultiValueFacet(tags.genres);
    draft.performersMultiset = CanonicalTrackTags::normalizedMultiValueFacet(tags.performers);
    draft.titleSort = tags.titleSort.value_or(QString());
    draft.artistSort = tags.artistSort.value_or(QString());
    draft.albumSort = tags.albumSort.value_or(QString());
    draft.albumArtistSort = tags.albumArtistSort.value_or(QString());
    draft.releaseDate = tags.releaseDate.value_or(QString());
    draft.originalReleaseDate = tags.originalReleaseDate.value_or(QString());
    draft.artworkPath = tags.artworkPath.value_or(QString());
    draft.comment = tags.comment.value_or(QString());
    draft.grouping = tags.grouping.value_or(QString());
    draft.isCompilation = tags.isCompilation.value_or(false);
    return draft;
}

std::optional<MetadataPatchItem> TrackMetadataEditorDraft::metadataPatchItemDiff(const Track& baseline) const
{
    const CanonicalTrackTags tags =
        baseline.canonicalTags ? *baseline.canonicalTags : CanonicalTrackTags::projectingHotTrack(baseline);
    TrackMetadataPatch patch;
    TrackCanonicalTagPatch canonical;

    if (!Text::canonicallyEqual(title, baseline.title))
        patch.title = title;
    if (!Text::canonicallyEqual(artist, baseline.artist))
        patch.artist = artist;
    if (!Text::canonicallyEqual(album, baseline.album))
        patch.album = album;

    diffNumber(patch.trackNumber, trackNumberText, Policy::trackNumberRange, baseline.trackNumber);
    diffNumber(patch.discNumber, discNumberText, Policy::discNumberRange, baseline.discNumber);
    diffNumber(patch.year, yearText, Policy::yearRange, baseline.year);
    diffNumber(canonical.trackTotal, trackTotalText, Policy::trackTotalRange, tags.trackTotal);
    diffNumber(canonical.discTotal, discTotalText, Policy::discTotalRange, tags.discTotal);
    diffNumber(canonical.bpm, bpmText, Policy::bpmRange, tags.bpm);

    diffTrimmed(patch.genre, genre, baseline.genre);
    diffTrimmed(patch.composer, composer, baseline.composer);
    diffTrimmed(canonical.subtitle, subtitle, tags.subtitle);
    diffTrimmed(canonical.remixer, remixer, tags.remixer);
    diffTrimmed(canonical.mixer, mixer, tags.mixer);
    diffTrimmed(canonical.producer, producer, tags.producer);
    diffTrimmed(canonical.engineer, engineer, tags.engineer);
    diffTrimmed(canonical.arranger, arranger, tags.arranger);
    diffTrimmed(canonical.conductor, conductor, tags.conductor);
    diffTrimmed(canonical.compiledBy, compiledBy, tags.compiledBy);
    diffTrimmed(canonical.albumArtist, albumArtist, tags.albumArtist);
    diffTrimmed(canonical.titleSort, titleSort, tags.titleSort);
    diffTrimmed(canonical.artistSort, artistSort, tags.artistSort);
    diffTrimmed(canonical.albumSort, albumSort, tags.albumSort);
    diffTrimmed(canonical.albumArtistSort, albumArtistSort, tags.albumArtistSort);
    diffTrimmed(canonical.releaseDate, releaseDate, tags.releaseDate);
    diffTrimmed(canonical.originalReleaseDate, originalReleaseDate, tags.originalReleaseDate);
    diffTrimmed(canonical.label, label, tags.label);
    diffTrimmed(canonical.artworkPath, artworkPath, tags.artworkPath);
    diffTrimmed(canonical.comment, comment, tags.comment);
    diffTrimmed(canonical.grouping, grouping, tags.grouping);

    if (tags.isCompilation ? *tags.isCompilation != isCompilation : isCompilation)
        canonical.isCompilation = isCompilation;

    mergeCanonicalMultiset(canonical.artists, artistsMultiset, tags.artists);
    mergeCanonicalMultiset(canonical.genres, genresMultiset, tags.genres);
    mergeCanonicalMultiset(canonical.performers, performersMultiset, tags.performers);

    if (embedArtworkIntoFileIfMissing)
        patch.embedSiblingCoverArtIntoFileIfMissing = true;

    MetadataPatchItem item{trackId, patch, canonical.isEmpty() ? std::nullopt : std::optional<TrackCanonicalTagPatch>(canonical)};
    if (item.materiallyEmpty())
        return std::nullopt;
    return item;
}

TrackMetadataEditorInputPolicy::DraftTexts TrackMetadataEditorDraft::validationTexts() const
{
    return {title, artist, album, trackNumberText, discNumberText, trackTotalText, discTotalText, yearText, bpmText,
            releaseDate, originalReleaseDate};
}

QStringList TrackMetadataEditorDraft::clearedFieldMessages(const Track& baseline) const
{
    const CanonicalTrackTags tags =
        baseline.canonicalTags ? *baseline.canonicalTags : CanonicalTrackTags::projectingHotTrack(baseline);
    QStringList messages;
    const auto check = [&](bool stored, const QString& text, const char* label) {
        if (stored && Text::isBlank(text))
            messages.append(QString::fromUtf8(label) + QStringLiteral(" can\u2019t be cleared."));
    };
    const auto listStored = [](const QStringList& values) { return !CanonicalTrackTags::normalizedMultiValueFacet(values).isEmpty(); };
    const auto listText = [](const QString& text) { return parseMultiset(text) ? text : QString(); };
    check(baseline.trackNumber.has_value(), trackNumberText, "Track #");
    check(baseline.discNumber.has_value(), discNumberText, "Disc #");
    check(tags.trackTotal.has_value(), trackTotalText, "Track total");
    check(tags.discTotal.has_value(), discTotalText, "Disc total");
    check(baseline.year.has_value(), yearText, "Year");
    check(tags.bpm.has_value(), bpmText, "BPM");
    check(listStored(tags.artists), listText(artistsMultiset), "Artists");
    check(listStored(tags.genres), listText(genresMultiset), "Genres");
    check(listStored(tags.performers), listText(performersMultiset), "Performers");
    return messages;
}

} // namespace kavro
