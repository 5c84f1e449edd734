/*
 * Builds the window around one shared state object and its view, and turns library signals and
 * state changes into prefetches, resets and sheets. Scan, quiet rescan and findings signals from
 * the model update the state; when the state's pending preflight or album review target changes,
 * the matching present method opens, replaces or closes a sheet to agree with it. The sheets
 * answer by changing the state again, so the state decides what is open and the window holds just
 * the pointers.
 */
#include "KavroApp/MetadataTools/MetadataFixNavigatorWindow.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/MetadataTools/MetadataFixAlbumReviewSheet.h"
#include "KavroApp/MetadataTools/MetadataFixApplyPreflightSheet.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorState.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorView.h"
#include "KavroApp/MetadataTools/TableHierarchyProbe.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/AccessibleWindow.h"
#include "KavroApp/Support/ReadingOrder.h"

#include "LibraryCore/Tags/AudioMetadataWriter.h"

namespace kavro {

// The starting emptiness of the findings is taken here, so that the findings handler below can
// recognise the first real change between empty and not empty.
MetadataFixNavigatorWindow::MetadataFixNavigatorWindow(LibraryModel& model, SettingsStore& settings, ThemeController& theme,
                                                       bool showsDismissToolbarButton, std::function<void()> onDismissRequested,
                                                       QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_settings(settings),
      m_state(new MetadataFixNavigatorState(model, settings, showsDismissToolbarButton, std::move(onDismissRequested), this)),
      m_findingsWereEmpty(model.metadataFindings().isEmpty())
{
    setWindowTitle(QStringLiteral("Fix Metadata"));
    AccessibleWindow::follow(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_state->showsDismissToolbarButton()) {
        auto* toolbar = new QHBoxLayout;
        toolbar->setContentsMargins(12, 8, 12, 8);
        auto* close = new QPushButton(QStringLiteral("Close"), this);
        close->setObjectName(QStringLiteral("fixMetadataClose"));
        connect(close, &QPushButton::clicked, this, [this] { m_state->requestDismiss(); });
        toolbar->addWidget(close);
        toolbar->addStretch(1);
        layout->addLayout(toolbar);
        m_close = close;
    }
    m_view = new MetadataFixNavigatorView(*m_state, theme, this);
    layout->addWidget(m_view);
    debugNSTableProbe(m_view, QStringLiteral("metadata-fix-view"));

    // A scan ended: overrides dropped, the next landing resets the section window.
    connect(&model, &LibraryModel::metadataScanningChanged, this, [this] {
        // The signal fires at both ends of a scan; only the end goes on. The flag is set before
        // the prefetch is scheduled, so that it is in place when that prefetch lands.
        if (m_model.metadataScanning())
            return;
        m_state->clearOperatorOverlays();
        m_state->setResetRepairUIScaleDefaultsOnNextPrefetch(true);
        m_state->scheduleRepairTrackPrefetch();
    });
    // Unlike a full scan, the end of a quiet rescan just refreshes the tracks: the overrides and
    // the section window stay as they are.
    connect(&model, &LibraryModel::metadataQuietPatchRescanRunningChanged, this, [this] {
        if (!m_model.metadataQuietPatchRescanRunning())
            m_state->scheduleRepairTrackPrefetch();
    });
    connect(&model, &LibraryModel::metadataFindingsChanged, this, [this] {
        const bool empty = m_model.metadataFindings().isEmpty();
        // Only a crossing between empty and not empty matters. Going from 12 findings to 3 returns
        // here; going from 3 to 0 resets the repair state, unless a scan or quiet rescan is
        // running, when an empty list may be only passing.
        if (empty == m_findingsWereEmpty)
            return;
        m_findingsWereEmpty = empty;
        if (empty && !m_model.metadataScanning() && !m_model.metadataQuietPatchRescanRunning())
            m_state->resetRepairState();
    });
    connect(m_state, &MetadataFixNavigatorState::pendingFixPreflightChanged, this, [this] { presentPreflight(); });
    connect(m_state, &MetadataFixNavigatorState::albumReviewTargetChanged, this, [this] { presentAlbumReview(); });
}

MetadataFixNavigatorWindow::~MetadataFixNavigatorWindow()
{
    // Before the environment it draws artwork through, which is also a child of this window.
    delete m_albumReview.data();
    // The state is a child of this window and is destroyed after this body, so background work is
    // waited for while both still exist.
    m_state->waitForBackgroundWork();
}

MetadataFixApplyPreflightSheet* MetadataFixNavigatorWindow::preflightSheet() const
{
    return m_preflight.data();
}

// Null turns album review off; a target set without an environment is cleared again by
// presentAlbumReview.
void MetadataFixNavigatorWindow::setBrowseEnvironment(BrowseEnvironment* environment)
{
    m_environment = environment;
    m_state->setAlbumReviewAvailable(environment != nullptr);
}

MetadataFixAlbumReviewSheet* MetadataFixNavigatorWindow::albumReviewSheet() const
{
    return m_albumReview.data();
}

void MetadataFixNavigatorWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore from minimised, and must
    // not put back the default scope or move the focus.
    if (event->spontaneous())
        return;
    m_state->applyDefaultScope();
    m_state->refreshScopedTrackCount();
    m_state->scheduleRepairTrackPrefetch();
    // The keys open on the window's action, in view: they went to its first control, "Deselect all",
    // where a Return meant for Analyze cleared the folders (scrolled out of sight after a run).
    QPushButton* analyze = m_view->analyzeButton();
    // isVisibleTo asks whether the button would show with the window, whatever the window's own
    // state. When Analyze is hidden or disabled, the focus goes to a stop found in the view's
    // column instead.
    QWidget* keys = analyze->isVisibleTo(this) && analyze->isEnabled() ? analyze : nullptr;
    if (!keys && m_view->widget())
        keys = ReadingOrder::edgeStop(m_view->widget(), true);
    if (keys) {
        keys->setFocus(Qt::OtherFocusReason);
        m_view->ensureWidgetVisible(keys);
    }
}

void MetadataFixNavigatorWindow::presentPreflight()
{
    const std::optional<PendingFixPreflightFinding>& pending = m_state->pendingFixPreflight();
    if (!pending) {
        if (m_preflight)
            m_preflight->reject(); // cleared elsewhere: the sheet goes, nothing is applied
        return;
    }
    // A new request replaces a waiting one.
    if (m_preflight) {
        m_preflight->disconnect(this);
        m_preflight->deleteLater();
    }
    // Copied because pending refers to the state's own value, which can change while the sheet is
    // open. If request B replaces A, a late answer from A's sheet carries A's id, fails the
    // comparison and neither cancels nor confirms B.
    const QUuid id = pending->id;
    auto* sheet = new MetadataFixApplyPreflightSheet(
        m_settings, pending->patchCount(), m_state->metadataFixPreflightWriteDefault(),
        [this, id] {
            if (m_state->pendingFixPreflight() && m_state->pendingFixPreflight()->id == id)
                m_state->cancelPreflight();
        },
        [this, id](bool write, bool dontShowAgain) {
            if (m_state->pendingFixPreflight() && m_state->pendingFixPreflight()->id == id)
                m_state->confirmPreflight(write, dontShowAgain);
        },
        this);
    // Say which of the files cannot take the writes (FLAC and Ogg are indexed only).
    int indexOnly = 0;
    // A track that has not been prefetched has no known path and is not counted. With one MP3, one
    // FLAC and one track not yet prefetched, the count is 1.
    for (const MetadataPatchItem& item : pending->finding.suggestedPatches) {
        const auto track = m_state->repairPrefetchTracks().constFind(item.trackId);
        if (track != m_state->repairPrefetchTracks().cend() && !AudioMetadataWriter::acceptsTagWrites(track->path))
            ++indexOnly;
    }
    sheet->setIndexOnlyFileCount(indexOnly);
    sheet->setWindowFlag(Qt::Sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_preflight = sheet;
    sheet->open();
}

// The sheet follows the review target: set, it opens on that album (a new album replaces an open
// review); cleared (by the repair reset), it closes; closed by the user, the target is cleared.
void MetadataFixNavigatorWindow::presentAlbumReview()
{
    const std::optional<AlbumBrowseIdentity>& target = m_state->albumReviewTarget();
    if (!target || !m_environment) {
        if (auto* open = m_albumReview.data()) {
            // Emptied before reject, so that the finished handler no longer recognises the sheet
            // and leaves the target alone.
            m_albumReview = nullptr;
            open->reject();
        }
        if (target)
            m_state->setAlbumReviewTarget(std::nullopt);
        return;
    }
    if (auto* replaced = m_albumReview.data()) {
        m_albumReview = nullptr;
        // Without this and the emptied pointer, the old sheet's finished handler would clear the
        // new target, which is still read below through the reference.
        replaced->disconnect(this);
        replaced->reject();
    }
    auto* sheet = new MetadataFixAlbumReviewSheet(*m_environment, m_settings, target->artist, target->album,
                                                  m_state->repairRowsMatchingAlbum(*target), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_albumReview != sheet)
            return;
        // Emptied before the target is cleared, so that a nested call to presentAlbumReview finds
        // no sheet left to reject.
        m_albumReview = nullptr;
        m_state->setAlbumReviewTarget(std::nullopt);
    });
    m_albumReview = sheet;
    sheet->open();
}

} // namespace kavro
