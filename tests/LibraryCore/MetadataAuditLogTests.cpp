/*
 * Checks the wording and severity of the lines MetadataAuditLog sends to the kavro.metadataAudit
 * logging category. An AuditLogCapture installs a Qt message handler that appends matching lines
 * to one file-wide list; a test then calls the static log functions and reads that list. Each new
 * capture clears the list and replaces the handler, so captures have to live one after another, as
 * the nested blocks of the first test arrange.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <QLoggingCategory>

#include "LibraryCore/Metadata/MetadataAuditLog.h"
#include "LibraryCore/Metadata/MetadataFinding.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

// Severity and text are compared together, so the last test can check a whole list of lines with
// one EXPECT_EQ.
struct AuditLine {
    QtMsgType type;
    QString text;
    friend bool operator==(const AuditLine&, const AuditLine&) = default;
};

// Global because a Qt message handler is a plain function pointer and has no place for a pointer
// to the capture object.
QList<AuditLine> capturedAuditLines;

void captureAuditLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The category pointer may be null, and wrapping it in a QByteArray compares the characters
    // rather than the addresses. Messages of other categories are dropped here, not passed on to
    // the previous handler.
    if (context.category && QByteArray(context.category) == "kavro.metadataAudit")
        capturedAuditLines.append({type, message});
}

// Collects the category's lines while it lives; debug lines only when asked for.
class AuditLogCapture {
public:
    explicit AuditLogCapture(bool withDebug = false)
    {
        // Cleared on entry, so lines left by an earlier capture cannot shift the indexes the test
        // reads.
        capturedAuditLines.clear();
        // The debug rule is stated in both cases, so the tests without debug do not depend on the
        // category's own default for it.
        QLoggingCategory::setFilterRules(withDebug ? QStringLiteral("kavro.metadataAudit.debug=true")
                                                   : QStringLiteral("kavro.metadataAudit.debug=false"));
        m_previous = qInstallMessageHandler(captureAuditLine);
    }
    ~AuditLogCapture()
    {
        // Reinstalls the handler that was active at construction, which is why a capture must end
        // before an older one does.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    QStringList texts() const
    {
        QStringList all;
        for (const AuditLine& line : capturedAuditLines)
            all.append(line.text);
        return all;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

MetadataFinding loggedFinding(MetadataFindingKind kind, const QString& detail = QStringLiteral("detail"))
{
    return MetadataFinding{.id = QStringLiteral("x"), .kind = kind, .summary = QStringLiteral("Summary"), .detail = detail};
}

TEST(MetadataAuditLog, ScanSummaryCountsKindsByNameAndCutsDetails)
{
    {
        AuditLogCapture capture;
        // With no findings the parentheses stay in the line, empty.
        MetadataAuditLog::scanCompleted(12, {});
        // The input begins with zeroDurationTracks but the expected line begins with
        // placeholderArtist=2, so kinds are not listed in order of arrival.
        MetadataAuditLog::scanCompleted(3, {loggedFinding(MetadataFindingKind::zeroDurationTracks),
                                            loggedFinding(MetadataFindingKind::placeholderArtist),
                                            loggedFinding(MetadataFindingKind::placeholderArtist)});
        EXPECT_EQ(capture.texts(), (QStringList{"metadata scan finished: 0 findings () for 12 tracks",
                                                "metadata scan finished: 3 findings (placeholderArtist=2, zeroDurationTracks=1) for 3 tracks"}));
        EXPECT_EQ(capturedAuditLines[0].type, QtInfoMsg);
    }
    {
        AuditLogCapture capture(true);
        // 499 letters and one letter with a combining mark make 500 characters; the rest is cut.
        const QString detail = QString(499, u'a') + QStringLiteral("e\u0301") + QString(20, u'z');
        // The detail is 499 + 2 + 20 = 521 UTF-16 units long and 501 of them are kept, because the
        // combining mark is a unit of its own. A cut at 500 units would take the accent off the e.
        MetadataAuditLog::scanCompleted(1, {loggedFinding(MetadataFindingKind::trimmableWhitespace, detail)});
        // An ASSERT, since the next lines index the second entry: the summary comes first, then
        // the debug line for the finding.
        ASSERT_EQ(capturedAuditLines.size(), 2);
        EXPECT_EQ(capturedAuditLines[1].type, QtDebugMsg);
        EXPECT_EQ(capturedAuditLines[1].text,
                  QStringLiteral("[trimmableWhitespace] Summary \u2014 ") + QString(499, u'a') + QStringLiteral("e\u0301"));
    }
}

TEST(MetadataAuditLog, ComposedAndFormatLines)
{
    AuditLogCapture capture;
    MetadataAuditLog::scanStarted(40);
    // Milliseconds are rounded to whole numbers with halves going away from zero: 12.5 becomes 13,
    // 12.49 becomes 12 and -0.5 becomes -1. A missing embedded phase prints as n/a, not as 0.
    MetadataAuditLog::metadataPatchApplyPipelineTiming(QStringLiteral("metadata_fix_suggested|x"), 3, 2, true, 12.5, std::nullopt,
                                                       12.49, -0.5);
    MetadataAuditLog::metadataPatchApplyPipelineTiming(QStringLiteral("s"), 1, 1, false, 0, 7.5, 0, 8);
    MetadataAuditLog::embeddedFileWriteAttemptFinished(4, 0, std::nullopt);
    // An optional that holds a default QString prints none, just like nullopt, even though one
    // write is counted as failed.
    MetadataAuditLog::embeddedFileWriteAttemptFinished(4, 1, QString());
    MetadataAuditLog::embeddedFileWriteAttemptFinished(4, 1, QStringLiteral("disk full"));
    MetadataAuditLog::embeddedFileWriteSkippedPreferenceDisabled(6);
    MetadataAuditLog::metadataAuditSkippedLiveArtworkProbe(8000, 8000);
    MetadataAuditLog::metadataAuditHotOnlyTrackLoad(12000);
    MetadataAuditLog::metadataPatchBatchReverted(QStringLiteral("A"), QStringLiteral("B"), 3, 1, 0);
    // The patch count is passed before the finding count, while the text prints them the other way
    // round.
    MetadataAuditLog::magicFixScanFinished(2, 9, true);
    MetadataAuditLog::musicBrainzLookupFailed(std::runtime_error("offline"));
    MetadataAuditLog::metadataPatchApplyDispatchSummary(QStringLiteral("manual"), 5, 4, 1, true, false);
    // The phases are rounded one by one, so 1.4, 1.5, 2.5 and 0.2 give 1, 2, 3 and 0. The total is
    // an argument of its own, 5.6, and prints as 6.
    MetadataAuditLog::findingsScanPhaseTiming(QStringLiteral("userVisibleAnalyze"), 10, 2, 3, 1.4, 1.5, 2.5, 0.2, 5.6);
    EXPECT_EQ(capture.texts(),
              (QStringList{
                  "metadata scan started: 40 tracks",
                  "patch apply timing source=metadata_fix_suggested|x patches=3 tracks=2 writeToFiles=true phasesMs sqlite=13 "
                  "embedded=n/a findingsRescan=12 total=-1",
                  "patch apply timing source=s patches=1 tracks=1 writeToFiles=false phasesMs sqlite=0 embedded=8 "
                  "findingsRescan=0 total=8",
                  "embedded write finished attempted=4 failed=0 firstError=none",
                  "embedded write finished attempted=4 failed=1 firstError=none",
                  "embedded write finished attempted=4 failed=1 firstError=disk full",
                  "embedded write skipped: setting libraryMetadataAllowWritingTagsToFiles=false (considered 6 patch item(s))",
                  "metadata audit skipped live embedded-artwork probe tracks=8000 threshold=8000",
                  "metadata audit hot-only track load tracks=12000 (skipped per-row canonical_tags decode)",
                  "metadata_patch_batch_reverted original=A revert=B restored=3 skipped_conflict=1 skipped_missing=0",
                  "magic fix: scan finished \u2014 findings=9, material low-risk patches=2, writeToFiles=true",
                  "musicbrainz lookup failed: offline",
                  "patch apply dispatch source=manual patches incoming=5 afterFacetFilter=4 disabledFacetKeysSaved=1 "
                  "writeToFilesRequested=true settingsAllowWritingTagsToFiles=false",
                  "findings scan timing presentation=userVisibleAnalyze tracks=10 embeddedSnapshots=2 findings=3 phasesMs "
                  "loadTracks=1 artworkKeys=2 fetchEmbedded=3 analyze=0 total=6",
              }));
    // Info level holds for the failed embedded writes and the failed lookup too; the errors are in
    // the next test.
    for (const AuditLine& line : capturedAuditLines)
        EXPECT_EQ(line.type, QtInfoMsg) << line.text.toStdString();
}

TEST(MetadataAuditLog, TwoEventsAreErrors)
{
    AuditLogCapture capture;
    MetadataAuditLog::metadataPatchApplySQLiteFailed(QStringLiteral("manual"), QStringLiteral("disk I/O error"));
    MetadataAuditLog::embeddedFileWriteSkippedTrackPassthroughEmpty(42);
    // Both lines arrive although the capture has debug output off, because that rule names the
    // debug level alone.
    EXPECT_EQ(capturedAuditLines,
              (QList<AuditLine>{
                  {QtCriticalMsg, "patch apply SQLite failed source=manual error=disk I/O error"},
                  {QtCriticalMsg, "embedded write skipped trackId=42 passthrough patch empty after SQLite apply"},
              }));
}

} // namespace
} // namespace kavro
