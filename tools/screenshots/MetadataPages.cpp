/*
 * Puts the tag change history and two tag fix sheets on screen with demo data and returns the
 * widget to photograph. Both sheet shots run through sheetsPage, which hands invented patches for
 * a demo album to the sheets. The history shot sends the same patches through the model instead,
 * adds a second edit and then reverts the first batch, so it writes to the library it is given. A
 * null result means that no album was long enough or that a window or environment was missing.
 */
#include "MetadataPages.h"

#include <QFuture>
#include <QPushButton>
#include <QWidget>

#include "DialogOverWindow.h"
#include "PageSettle.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/MetadataTools/MetadataFixAlbumReviewSheet.h"
#include "KavroApp/MetadataTools/MetadataFixPreviewSheet.h"
#include "KavroApp/MetadataTools/MetadataPatchHistoryView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindow.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {

// The first demo album with three tracks or more.
QList<Track> demoAlbumTracks(KavroApp& app, QString& artist, QString& album)
{
    // artist and album are written only together with a non-empty result, so a caller has to test
    // the list before it uses them.
    const auto repository = app.library().repository();
    if (!repository)
        return {};
    for (const AlbumSummary& summary : app.library().albums()) {
        QList<Track> tracks = repository->tracksForAlbumArtist(ArtworkKey::from(summary));
        if (tracks.size() >= 3) {
            artist = summary.artist;
            album = summary.album;
            return tracks;
        }
    }
    return {};
}

using Row = MetadataRepairAggregation::MergedRepairRow;

// At most three rows, each patching different fields, so that the sheets have varied changes to
// show. The third track has i = 2 and gets track number 3.
QList<Row> suggestedRows(const QList<Track>& tracks)
{
    QList<Row> rows;
    for (qsizetype i = 0; i < tracks.size() && i < 3; ++i) {
        MetadataPatchItem item{tracks[i].id, {}, std::nullopt};
        if (i == 0)
            item.patch.title = tracks[i].title + QStringLiteral(" (Remastered)");
        else if (i == 1) {
            item.patch.year = 1997;
            item.patch.genre = QStringLiteral("Electronic");
            // canonicalPatch starts as nullopt, so it has to be given a value before the album
            // artist can be set through it.
            item.canonicalPatch = TrackCanonicalTagPatch{};
            item.canonicalPatch->albumArtist = tracks[i].artist;
        } else
            item.patch.trackNumber = i + 1;
        rows.append(Row{tracks[i].id, item});
    }
    return rows;
}

QWidget* sheetsPage(KavroApp& app, bool withPreview)
{
    static QWidget* page = nullptr;
    delete page;
    QString artist, album;
    const QList<Track> tracks = demoAlbumTracks(app, artist, album);
    auto* environment = app.mainWindow()->findChild<BrowseEnvironment*>();
    if (tracks.isEmpty() || !environment)
        return nullptr;
    const shots::DialogOverWindow shot = shots::dialogOverWindow(*app.mainWindow(), QStringLiteral("Album review"), 560, 640, 90);
    page = shot.page;
    QList<Row> rows = suggestedRows(tracks);
    auto* review = new MetadataFixAlbumReviewSheet(*environment, SettingsStore::standard(), artist, album, rows, shot.frame);
    // Plain widget flags keep the sheet inside the shot's frame instead of opening it as a window.
    // Changing the flags hides a widget, so show() has to come after this.
    review->setWindowFlags(Qt::Widget);
    review->setGeometry(shot.content);
    review->show();
    if (withPreview) {
        MetadataFinding finding;
        finding.id = QStringLiteral("trimmableWhitespace|") + artist + u'|' + album;
        finding.kind = MetadataFindingKind::trimmableWhitespace;
        finding.summary = QStringLiteral("Suggested edits for three tracks");
        finding.detail = QStringLiteral("These patches consolidate every suggested fix touching these rows from the current scan.");
        finding.autoFixRisk = MetadataAutoFixRisk::medium;
        // The patches keep the order of the rows. The carousel index set below counts from zero,
        // so 1 is the second of the three.
        for (const Row& row : rows)
            finding.suggestedPatches.append(row.mergedPatch);
        // Stacked over the review, as the window shows it.
        auto* preview = new MetadataFixPreviewSheet(*environment, SettingsStore::standard(), finding, false, shot.frame);
        preview->setWindowFlags(Qt::Widget);
        preview->setStyleSheet(QStringLiteral("#metadataFixPreviewSheet { background: palette(window); border: 1px solid palette(mid); }"));
        // Narrower by 20 on both sides and equally high, so the review's edges stay visible behind
        // it: a content 560 wide gives a preview 520 wide.
        const QRect inner = shot.content.adjusted(20, 0, -20, 0);
        preview->setGeometry(inner);
        preview->setCarouselIndex(1);
        preview->show();
        preview->raise();
    }
    shots::settle(800);
    return page;
}

} // namespace

namespace {

// Two batches: a section fix of three tracks, restored, then a single edit. The restored batch's
// id, or "" when the demo album is too short or an apply failed.
QString makeHistoryBatches(KavroApp& app)
{
    LibraryModel& model = app.library();
    QString artist, album;
    const QList<Track> tracks = demoAlbumTracks(app, artist, album);
    if (tracks.size() < 3)
        return {};
    // Runs the event loop while it waits, so work that has to return to the main thread can
    // finish. After 30 seconds the apply counts as failed; isFinished is tested first because
    // result() would block on an unfinished future.
    const auto await = [](QFuture<bool> done) {
        shots::settleWhen([&] { return done.isFinished(); }, 30000, 0);
        return done.isFinished() && done.result();
    };
    QList<MetadataPatchItem> three;
    for (const Row& row : suggestedRows(tracks))
        three.append(row.mergedPatch);
    using P = LibraryModel::MetadataFindingsScanPresentation;
    if (!await(model.applyMetadataPatchesAwaitable(three, false, std::nullopt, QStringLiteral("metadata_fix_album_review_batch"), P::skip)))
        return {};
    // Taken before the next apply, which may put its own batch in the acknowledgment.
    const QString restored = model.metadataPatchApplyAcknowledgment()->batchId;
    // On an album of exactly three tracks this is the track whose number the first batch set.
    // Composer is a field which that batch leaves alone, so the two edits don't overlap.
    MetadataPatchItem single{tracks.last().id, {}, std::nullopt};
    single.patch.composer = QStringLiteral("J. Doe");
    await(model.applyMetadataPatchesAwaitable({single}, false, std::nullopt, QStringLiteral("context_menu_edit"), P::skip));
    QFuture<void> revert = model.revertMetadataPatchBatch(restored);
    // Waits for the future and for the model's own flag, so the history isn't opened while the
    // model still reports a revert under way.
    shots::settleWhen([&] { return revert.isFinished() && !model.metadataPatchRevertInFlight(); }, 30000, 0);
    return restored;
}

} // namespace

QWidget* showMetadataHistory(KavroApp& app)
{
    LibraryModel& model = app.library();
    // Made once: the surface made again shows the same batches, with the same times.
    static const QString restored = makeHistoryBatches(app);
    // The static keeps an empty id too: after one failure, later calls end here without a new
    // attempt.
    if (restored.isEmpty())
        return nullptr;
    model.openMetadataPatchHistoryWindowIfPossible(restored);
    QWidget* window = app.openWindow(QStringLiteral("metadataPatchHistory"));
    if (!window)
        return nullptr;
    window->setGeometry(0, 0, 1280, 800);
    // The selection, the list and the detail can become ready at different times, so all are
    // awaited, and the banner shows that the restored state has reached the window. After 10
    // seconds the window is returned as it stands.
    shots::settleWhen(
        [&] {
            auto* view = qobject_cast<MetadataPatchHistoryView*>(window);
            return view && view->selectedBatchId() == restored && !model.metadataPatchHistoryLoading()
                   && !model.metadataPatchHistoryDetailLoading() && window->findChild<QWidget*>(QStringLiteral("metadataPatchHistoryRestoredBanner"));
        },
        10000, 400);
    return window;
}

QWidget* showFixMetadataAlbumReview(KavroApp& app)
{
    return sheetsPage(app, false);
}

QWidget* showFixMetadataPreview(KavroApp& app)
{
    return sheetsPage(app, true);
}

} // namespace kavro
