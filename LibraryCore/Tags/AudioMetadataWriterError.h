// The failures of the audio tag writer, each with the sentence shown to the user as its
// description. Thrown by AudioMetadataWriter (and replaceFailed by the MP3 ID3 writer).
// Plain value; any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringList>

#include "LibraryCore/Support/Error.h"

namespace kavro {

enum class PassthroughExportStatus;

class AudioMetadataWriterError : public Error {
public:
    enum class Kind {
        unsupportedFileExtension,
        passthroughExportFileTypeUnavailable,
        exportFailed,
        replaceFailed,
        couldNotCreateExportSession,
        // The export dropped most of an MPEG-4 file's embedded picture; the file was left as it was.
        embeddedArtworkLost,
        // A folder stands where the audio file should be.
        notAFile,
    };

    static AudioMetadataWriterError unsupportedFileExtension(const QString& fileExtension);
    static AudioMetadataWriterError passthroughExportFileTypeUnavailable(const QString& fileExtension,
                                                                        const QStringList& exporterSupportedIdentifiers);
    static AudioMetadataWriterError exportFailed(PassthroughExportStatus status, const std::optional<QString>& detail);
    // underlyingDescription: the file system error's own description.
    static AudioMetadataWriterError replaceFailed(const QString& underlyingDescription);
    static AudioMetadataWriterError couldNotCreateExportSession();
    static AudioMetadataWriterError embeddedArtworkLost(const QString& fileExtension, qint64 preBytes, qint64 postBytes);
    // "“name” is a folder, not an audio file."
    static AudioMetadataWriterError notAFile(const QString& path);

    Kind kind() const noexcept { return m_kind; }
    const QString& fileExtension() const noexcept { return m_fileExtension; }
    const QStringList& exporterSupportedIdentifiers() const noexcept { return m_identifiers; }
    std::optional<PassthroughExportStatus> status() const noexcept { return m_status; }
    const std::optional<QString>& detail() const noexcept { return m_detail; }

    std::optional<QString> userFacingDescription() const override { return description(); }

    // "(no extension)" for an empty extension, else "." + extension.
    static QString extensionLabel(const QString& fileExtension);

private:
    AudioMetadataWriterError(Kind kind, QString description) : Error(std::move(description)), m_kind(kind) {}

    Kind m_kind;
    QString m_fileExtension;
    QStringList m_identifiers;
    std::optional<PassthroughExportStatus> m_status;
    std::optional<QString> m_detail;
};

} // namespace kavro
