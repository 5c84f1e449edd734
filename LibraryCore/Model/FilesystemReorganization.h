// The dry-run reorganisation of files into artist and album folders: a naming profile (whose
// template nothing expands yet) and the proposals the planner makes. Plain values; any thread.
#pragma once

#include <optional>
#include <QJsonObject>
#include <QString>

namespace kavro {

struct FilesystemNamingProfile {
    static constexpr QStringView kavroDefaultTemplate = u"%{albumArtist}/%{year}-%{album}/%{disc}-%{track}-%{title}";
    QString templateRelativePath = kavroDefaultTemplate.toString();
    friend bool operator==(const FilesystemNamingProfile&, const FilesystemNamingProfile&) = default;

    QJsonObject toJson() const { return {{QStringLiteral("templateRelativePath"), templateRelativePath}}; }
    // Throws JsonDecodingError when the key is missing or not text.
    static FilesystemNamingProfile fromJson(const QJsonObject& object);
};

struct FilesystemTrackMoveProposal {
    qint64 trackId = 0;
    QString fromPath;
    QString toPath;
    bool missingSecurityScopedRoot = true;
    std::optional<QString> note;
    friend bool operator==(const FilesystemTrackMoveProposal&, const FilesystemTrackMoveProposal&) = default;

    // "note" only when present.
    QJsonObject toJson() const;
    // The four other keys are required; throws JsonDecodingError.
    static FilesystemTrackMoveProposal fromJson(const QJsonObject& object);
};

} // namespace kavro
