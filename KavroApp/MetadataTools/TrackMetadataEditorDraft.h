// The tag editor's editable copy of one track: every tag as the text its field shows, the two
// switches and the pending change of cover, and the patch item that turns a changed draft into
// library changes. A plain value; any thread (the editor uses it on the main thread).
#pragma once

#include <optional>
#include <QString>
#include <QStringList>

#include "KavroApp/Model/MetadataModelState.h"
#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Metadata/TrackMetadataEditorInputPolicy.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

struct TrackMetadataEditorDraft {
    qint64 trackId = 0;
    QString title;
    QString subtitle;
    QString artist;
    QString album;
    QString trackNumberText;
    QString discNumberText;
    QString trackTotalText;
    QString discTotalText;
    QString yearText;
    QString genre;
    QString composer;
    QString label;
    QString bpmText;
    QString remixer;
    QString mixer;
    QString producer;
    QString engineer;
    QString arranger;
    QString conductor;
    QString compiledBy;
    QString albumArtist;
    QString artistsMultiset;
    QString genresMultiset;
    QString performersMultiset;
    QString titleSort;
    QString artistSort;
    QString albumSort;
    QString albumArtistSort;
    QString releaseDate;
    QString originalReleaseDate;
    QString artworkPath;
    QString comment;
    QString grouping;
    bool isCompilation = false;
    bool embedArtworkIntoFileIfMissing = false;
    MetadataEditorArtworkEdit artworkEdit;

    friend bool operator==(const TrackMetadataEditorDraft&, const TrackMetadataEditorDraft&) = default;

    static TrackMetadataEditorDraft from(const Track& track);
    // The changes against the baseline as one item; nothing when the draft changes nothing. Invalid
    // numbers are left out (the editor refuses to save them); the cover edit is not read.
    std::optional<MetadataPatchItem> metadataPatchItemDiff(const Track& baseline) const;
    // The texts the input policy validates.
    TrackMetadataEditorInputPolicy::DraftTexts validationTexts() const;
    // Fields the user emptied although the library keeps a value for them (a number or a list
    // cannot be cleared from here), one message each: "Track # can’t be cleared." and the like.
    QStringList clearedFieldMessages(const Track& baseline) const;
};

} // namespace kavro
