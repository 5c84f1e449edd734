// What tells one state of an audio file from another without reading it: its size and its time of
// last change (whole milliseconds since 1970). The hub sends each assigned track's mark with the
// snapshot and with the track's audio; the phone keeps, per track, the hub's latest mark and the mark
// of the file it fetched, and fetches again while the two differ (a file retagged on the hub, or one
// that was short when fetched). Beside the mark the hub sends the file's version, which changes
// with every write however its size and time were kept. A plain value; any thread.
#pragma once

#include <optional>
#include <QJsonObject>
#include <QString>
#include <QStringView>

namespace kavro {

class JsonWriter;

struct DeviceLibraryFileMark {
    qint64 size = 0;
    qint64 modifiedMs = 0;

    friend bool operator==(const DeviceLibraryFileMark&, const DeviceLibraryFileMark&) = default;

    // The mark of the regular file at the path (one stat, links followed); none when there is none.
    static std::optional<DeviceLibraryFileMark> of(const QString& path);
    // The file's version as sent: its inode and the time of its last status change (ns), which
    // every write moves and no tool sets back.
    static QString versionText(quint64 inode, qint64 statusChangedNs);
    // The version the phone keeps for a file the hub sent under a stamp it may keep through a later
    // write ("unsettled-<version>"): never one the hub sends, so the file is fetched again.
    static QString unsettledVersion(const std::optional<QString>& version);

    // As an optional key of a JSON object: key: {"size": N, "modifiedMs": N}.
    void writeAs(QStringView key, JsonWriter& writer) const;
    // The key's mark; none when the key is absent, null or not a mark (a sender's extra that this
    // build cannot read is passed over, as unknown keys are).
    static std::optional<DeviceLibraryFileMark> fromJson(const QJsonObject& object, QStringView key);

    // As stored on the phone: "<size> <modifiedMs>", and " <version>" after it where one is known
    // (its version is whatever follows the second blank).
    QString text(const std::optional<QString>& version = std::nullopt) const;
    // The mark of such a text; its version, if any, goes into *version.
    static std::optional<DeviceLibraryFileMark> fromText(QStringView text, std::optional<QString>* version = nullptr);
};

// A file's mark and what its version is made of, from one stat; the version's text is made only
// where it is sent.
struct DeviceLibraryFileStamp {
    DeviceLibraryFileMark mark;
    quint64 inode = 0;
    qint64 statusChangedNs = 0;
    // The file system's device (st_dev) as looked at now; 0 for a stamp kept from an earlier run.
    quint64 device = 0;

    // None when the path is no regular file (links followed).
    static std::optional<DeviceLibraryFileStamp> of(const QString& path);
    QString versionText() const { return DeviceLibraryFileMark::versionText(inode, statusChangedNs); }
};

} // namespace kavro
