// The embedded-tag snapshot of one audio file: every metadata item the file carries reduced to
// plain values (bytes only as a size and a hash), with the identity of the file version it was
// taken from. Stored as JSON, one per track, by EmbeddedMetadataSnapshotStore; the JSON form and
// EmbeddedFileFingerprint::stableKey are fixed here and nowhere else. The queries other code asks
// of a snapshot live in EmbeddedTagQueries.cpp. Plain values; pure functions; any thread.
#pragma once

#include <optional>
#include <utility>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

namespace kavro {

struct EmbeddedTagItem {
    qint64 index = 0; // position in the file's item list, from 0
    std::optional<QString> identifier;
    std::optional<QString> keySpace;
    std::optional<QString> commonKey;
    std::optional<QString> stringValue;
    std::optional<double> numberValue;
    std::optional<QDateTime> dateValue; // UTC
    std::optional<QString> dataSummary; // "binary N bytes sha256_sample=..." ; the bytes are never kept

    friend bool operator==(const EmbeddedTagItem&, const EmbeddedTagItem&) = default;

    // "identifier|keySpace|index", "?" for an absent part: lists items in the user interface.
    QString id() const;

    // Tag queries (EmbeddedTagQueries.cpp).
    // Identifier, key space, common key and text value, absent ones empty, joined by one blank.
    QString haystack() const;
    // Is the item about the disc number?
    bool isDiscLike() const;
    // Adds the disc numbers (at least 1) the item states.
    void accumulateInts(QSet<qint64>& into) const;
    // Does an item with this identifier and common key state the track number (not the total)?
    static bool declarativeTrackNumberAtom(const std::optional<QString>& identifier,
                                           const std::optional<QString>& commonKey);
    // Adds the track numbers (1...999) the item states; a usable text wins over the number value.
    void accumulateDeclarativeTrackInts(QSet<qint64>& into) const;
};

size_t qHash(const EmbeddedTagItem& item, size_t seed = 0);

struct EmbeddedFileFingerprint {
    QString path;
    std::optional<qint64> fileSize;
    std::optional<QDateTime> modificationDate; // UTC, to the millisecond (rounded down)
    // The nanoseconds past modificationDate's millisecond (0...999999) that the file system gives:
    // two changes within one millisecond must still give two keys. The JSON form does not carry
    // them (its date is a number of seconds, to the millisecond); the stored key does.
    qint32 modificationNanosecondsPastMillisecond = 0;
    // The status change time and inode fromFilePath read ("seconds.nanoseconds" U+001E inode): what
    // a retag that puts size and modification time back still changes. Not part of the version's
    // identity (the JSON form and the snapshot key leave it out); the analysis key carries it.
    std::optional<QString> changeStamp;

    friend bool operator==(const EmbeddedFileFingerprint& a, const EmbeddedFileFingerprint& b)
    {
        return a.path == b.path && a.fileSize == b.fileSize && a.modificationDate == b.modificationDate
            && a.modificationNanosecondsPastMillisecond == b.modificationNanosecondsPastMillisecond;
    }

    // The file as it is now; what cannot be read (a missing file) is absent. Never fails.
    static EmbeddedFileFingerprint fromFilePath(const QString& path);

    // path U+001E size-or-"?" U+001E seconds-since-2001-or-"?": the one text key of a file version,
    // stored with snapshots and track analyses and compared for equality to find stale ones. The
    // seconds are the exact decimal of the full time, trailing zeros dropped but one fraction digit
    // kept ("86400.0", "0.5", "1.000000001"); for a time of whole milliseconds that is the text keys
    // had when they held milliseconds only, so stored keys of such files stay current.
    QString stableKey() const;
};

size_t qHash(const EmbeddedFileFingerprint& fingerprint, size_t seed = 0);

enum class EmbeddedTagPayloadFormatVersion : int { v1 = 1 };

struct EmbeddedTagPayload {
    EmbeddedTagPayloadFormatVersion formatVersion = EmbeddedTagPayloadFormatVersion::v1;
    EmbeddedFileFingerprint fingerprint;
    QList<EmbeddedTagItem> items; // the n-th has index n

    friend bool operator==(const EmbeddedTagPayload&, const EmbeddedTagPayload&) = default;

    // Compact JSON, keys sorted, "/" escaped, absent values left out, dates as seconds since
    // 2001-01-01 UTC. Throws EmbeddedTagPayloadError (text that is not valid Unicode) or Error
    // (a number or date JSON cannot hold).
    QString encodedJSON() const;
    // Throws EmbeddedTagPayloadError (text not valid Unicode) or JsonDecodingError (malformed
    // JSON, a missing required key, a wrong type, a format version other than 1).
    static EmbeddedTagPayload decodeJSON(const QString& json);

    // Tag queries (EmbeddedTagQueries.cpp).
    // (artist, title): the first non-blank trimmed text of a common-key "artist" / "title" item.
    std::pair<std::optional<QString>, std::optional<QString>> embeddedArtistTitleStrings() const;
    QSet<qint64> embeddedDiscIntCandidates() const;
    QSet<qint64> embeddedTrackIntCandidates() const;
    QSet<qint64> embeddedDeclarativeTrackNumberCandidates() const { return embeddedTrackIntCandidates(); }
    // Some item carried non-empty data and is labelled as a picture.
    bool indicatesEmbeddedRasterArtwork() const;
};

size_t qHash(const EmbeddedTagPayload& payload, size_t seed = 0);


} // namespace kavro
