/*
 * Builds the tag writer's failures: each factory composes the sentence for the user, constructs
 * the error from its kind and that text, then fills in the fields that belong to that kind. The
 * constructor is private, so code outside the class has to go through these factories. Fields a
 * factory does not set stay empty, so check kind() before relying on status(), detail() or the
 * identifiers.
 */
#include "LibraryCore/Tags/AudioMetadataWriterError.h"

#include "LibraryCore/Tags/PassthroughExportSession.h"

namespace kavro {

// The extension is expected without its dot: mp3 gives .mp3, while .mp3 would come out with two
// dots. The empty case gets words of its own, so that no sentence names a bare dot.
QString AudioMetadataWriterError::extensionLabel(const QString& fileExtension)
{
    return fileExtension.isEmpty() ? QStringLiteral("(no extension)") : u'.' + fileExtension;
}

AudioMetadataWriterError AudioMetadataWriterError::unsupportedFileExtension(const QString& fileExtension)
{
    AudioMetadataWriterError error(Kind::unsupportedFileExtension,
                                   QStringLiteral("Writing tags isn’t supported for ") + extensionLabel(fileExtension)
                                       + QStringLiteral(" files yet (index-only)."));
    error.m_fileExtension = fileExtension;
    return error;
}

AudioMetadataWriterError AudioMetadataWriterError::passthroughExportFileTypeUnavailable(
    const QString& fileExtension, const QStringList& exporterSupportedIdentifiers)
{
    const QString label = extensionLabel(fileExtension);
    QString text;
    // An empty list needs its own sentence, since the other one ends in the identifiers and would
    // break off after its colon.
    if (exporterSupportedIdentifiers.isEmpty()) {
        text = QStringLiteral("Couldn’t write tags into ") + label
            + QStringLiteral(" — AVFoundation passthrough exporter reported no output containers for this file. SQLite was updated.");
    } else {
        text = QStringLiteral("Couldn’t write tags into ") + label
            + QStringLiteral(" — passthrough export has no matching output container. SQLite was updated. Reported identifiers: ")
            + exporterSupportedIdentifiers.mid(0, 6).join(QStringLiteral(", "));
        // At most six identifiers are listed. With seven reported, the first six appear and the
        // mark tells that more follow; exactly six get no mark. The error itself keeps the whole
        // list.
        if (exporterSupportedIdentifiers.size() >= 7)
            text += QStringLiteral("; …");
    }
    AudioMetadataWriterError error(Kind::passthroughExportFileTypeUnavailable, text);
    error.m_fileExtension = fileExtension;
    error.m_identifiers = exporterSupportedIdentifiers;
    return error;
}

AudioMetadataWriterError AudioMetadataWriterError::exportFailed(PassthroughExportStatus status,
                                                                const std::optional<QString>& detail)
{
    QString text = QStringLiteral("Tag export stopped with status ") + toText(status) + u'.';
    // A blank detail adds nothing to the sentence, yet m_detail still keeps it as passed.
    if (detail && !detail->trimmed().isEmpty())
        text += u' ' + *detail;
    AudioMetadataWriterError error(Kind::exportFailed, text);
    error.m_status = status;
    error.m_detail = detail;
    return error;
}

AudioMetadataWriterError AudioMetadataWriterError::replaceFailed(const QString& underlyingDescription)
{
    AudioMetadataWriterError error(Kind::replaceFailed, underlyingDescription);
    error.m_detail = underlyingDescription;
    return error;
}

AudioMetadataWriterError AudioMetadataWriterError::notAFile(const QString& path)
{
    return AudioMetadataWriterError(Kind::notAFile, QStringLiteral("\u201C%1\u201D is a folder, not an audio file.").arg(path));
}

AudioMetadataWriterError AudioMetadataWriterError::couldNotCreateExportSession()
{
    return AudioMetadataWriterError(Kind::couldNotCreateExportSession,
                                    QStringLiteral("Could not create an AVFoundation export session."));
}

AudioMetadataWriterError AudioMetadataWriterError::embeddedArtworkLost(const QString& fileExtension, qint64 preBytes,
                                                                      qint64 postBytes)
{
    AudioMetadataWriterError error(Kind::embeddedArtworkLost,
                                   QStringLiteral("Couldn’t write tags into %1 — the export lost the embedded artwork "
                                                  "(%2 bytes before, %3 after); the file was left unchanged. SQLite was updated.")
                                       .arg(extensionLabel(fileExtension))
                                       .arg(preBytes)
                                       .arg(postBytes));
    // The byte counts survive only inside the text; no field holds them.
    error.m_fileExtension = fileExtension;
    return error;
}

} // namespace kavro
