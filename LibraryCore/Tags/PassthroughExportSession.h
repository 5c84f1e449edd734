// The seam through which the tag writer re-exports a file without re-encoding: an exporter
// makes one session per source file; the session names the output file types it offers and
// writes a copy of the source, audio untouched, carrying exactly the metadata items it is given.
// Production: TagLibPassthroughExporter; tests use fakes. A session belongs to one write call.
#pragma once

#include <memory>
#include <optional>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Tags/MetadataItem.h"

namespace kavro {

class MetadataAsset;

// Output file type identifiers (uniform type identifiers, as the media frameworks name them).
namespace PassthroughFileTypes {
inline constexpr QStringView kAppleM4A = u"com.apple.m4a-audio";
inline constexpr QStringView kMPEG4 = u"public.mpeg-4";
inline constexpr QStringView kMPEGLayer3 = u"public.mp3";
inline constexpr QStringView kWAVE = u"com.microsoft.waveform-audio";
inline constexpr QStringView kAIFF = u"public.aiff-audio";
} // namespace PassthroughFileTypes

enum class PassthroughExportStatus { unknown, waiting, exporting, completed, failed, cancelled };
// "unknown", "waiting", "exporting", "completed", "failed", "cancelled"
QString toText(PassthroughExportStatus status);

struct PassthroughExportOutcome {
    PassthroughExportStatus status = PassthroughExportStatus::unknown;
    std::optional<QString> errorDescription; // the failure's own description, when there is one

    friend bool operator==(const PassthroughExportOutcome&, const PassthroughExportOutcome&) = default;
};

class PassthroughExportSession {
public:
    virtual ~PassthroughExportSession() = default;
    // The output file types this session can write, in its own order.
    virtual QStringList supportedFileTypes() const = 0;
    // Writes the new file at outputPath (which does not exist yet). Items of the source asset
    // that are in `metadata` are kept as they are, the source's other items are left out, and
    // items not taken from the source are added. Never throws: failures come back as the outcome.
    virtual PassthroughExportOutcome exportTo(const QString& outputPath, const QString& outputFileType,
                                              const QList<MetadataItem>& metadata) = 0;
};

class PassthroughExporter {
public:
    virtual ~PassthroughExporter() = default;
    // A session for the file whose items the asset loads; none when no session can be made.
    virtual std::unique_ptr<PassthroughExportSession> createSession(const QString& sourcePath,
                                                                    MetadataAsset& sourceAsset) const = 0;
};

} // namespace kavro
