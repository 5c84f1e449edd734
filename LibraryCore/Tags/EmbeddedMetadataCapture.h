// Takes the embedded-tag snapshot of one audio file: the file's fingerprint first, then every
// metadata item of every tag format in the file, each reduced to plain values (data values only as
// their size and a SHA-256 of their first bytes). Called after tags are written into a file and
// for sample tracks of a metadata scan. No shared state and no lock: call it from any background
// thread, for different files in parallel; it blocks while the file is read.
#pragma once

#include <QByteArrayView>
#include <QString>

#include "LibraryCore/Tags/EmbeddedTagPayload.h"
#include "LibraryCore/Tags/MetadataItemSource.h"

namespace kavro::EmbeddedMetadataCapture {

// Leading bytes of a data value that are hashed into its description.
inline constexpr qsizetype maxDescribedDataBytes = 4096;

// Throws TagReadingError where the tag reader fails: when the file cannot be opened as media (its
// duration load fails: a missing, empty or non-audio file) or its item list cannot be loaded. A
// value that cannot be loaded is absent in its item. An audio file without tags gives no items.
EmbeddedTagPayload capture(const QString& filePath, const MetadataItemSource& source);
// The same through the production reader (TagLib and libavformat).
EmbeddedTagPayload capture(const QString& filePath);

// "binary N bytes sha256_sample=<64 hex digits>", with " (payload omitted)" when N > 4096.
// For a non-empty value.
QString describeData(QByteArrayView data);

} // namespace kavro::EmbeddedMetadataCapture
