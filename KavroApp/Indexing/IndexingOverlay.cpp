/*
 * Floats a card with progress and a Cancel button over its parent, and decides when it shows and
 * how often it redraws. Changes of the running flags and the startup phase go straight to
 * refresh(), which rereads the model and sets visibility, contents and mouse handling together.
 * Progress reports pass through refreshProgress(), which calls refresh() at once, arms a
 * single-shot timer that will, or leaves an armed one to do it. Both methods share the timer, the
 * time since the last redraw and the phase last seen.
 */
#include "KavroApp/Indexing/IndexingOverlay.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/SupportHooks.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavro {

namespace {
constexpr int kCardMaximumWidth = 520;

// The rounded, nearly opaque card behind the panel with a faint outline.
class OverlayCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The outline is 1 wide and centred on the path, so the half-pixel inset keeps it inside
        // the widget: at width 100 the path runs from 0.5 to 99.5 and the stroke from 0 to 100.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.94);
        painter.fillPath(shape, fill);
        QColor stroke = palette().color(QPalette::WindowText);
        stroke.setAlphaF(0.06);
        painter.setPen(QPen(stroke, 1));
        painter.drawPath(shape);
    }
};
} // namespace

IndexingOverlay::IndexingOverlay(LibraryModel& model, QWidget* parent, const Clock& clock)
    : QWidget(parent), m_model(model), m_clock(clock)
{
    setObjectName(QStringLiteral("IndexingOverlay"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(28, 16, 28, 0);
    m_card = new OverlayCard(this);
    m_card->setObjectName(QStringLiteral("IndexingOverlayCard"));
    m_card->setMaximumWidth(kCardMaximumWidth);
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // As wide as the content allows, up to the maximum, centred.
    auto* centred = new QHBoxLayout;
    centred->addStretch(0);
    centred->addWidget(m_card, 1);
    centred->addStretch(0);
    outer->addLayout(centred);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    m_progress = new IndexingProgressPanel(m_card);
    column->addWidget(m_progress);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"), m_card);
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    actions->addWidget(m_cancel);
    column->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, &m_model, &LibraryModel::cancelLibraryIndexing);

    // Showing, hiding and the Cancel state follow at once; progress within a state at the redraw pace.
    m_pendingRedraw.setSingleShot(true);
    connect(&m_pendingRedraw, &QTimer::timeout, this, &IndexingOverlay::refresh);
    const IndexingCoordinator& indexing = model.indexing;
    connect(&indexing, &IndexingCoordinator::isIndexingChanged, this, &IndexingOverlay::refresh);
    connect(&indexing, &IndexingCoordinator::isWarmingArtworkChanged, this, &IndexingOverlay::refresh);
    connect(&indexing, &IndexingCoordinator::progressChanged, this, &IndexingOverlay::refreshProgress);
    connect(&indexing, &IndexingCoordinator::artworkWarmProgressChanged, this, &IndexingOverlay::refreshProgress);
    connect(&model, &LibraryModel::startupPhaseChanged, this, &IndexingOverlay::refresh);
    refresh();
}

bool IndexingOverlay::showsPanel() const
{
    const IndexingCoordinator& indexing = m_model.indexing;
    return m_model.startupPhase() == LibraryModel::StartupPhase::ready && (indexing.isIndexing() || indexing.isWarmingArtwork());
}

bool IndexingOverlay::showsCancelButton() const
{
    // When both flags are set the warm wins: the panel stays up without Cancel.
    return m_model.indexing.isIndexing() && !m_model.indexing.isWarmingArtwork();
}

void IndexingOverlay::refreshProgress()
{
    // A new phase shows at once; the reports within one wait for the redraw that is due.
    const bool newPhase = m_model.indexing.progress().phase != m_drawnPhase;
    // Dropping this report loses nothing, because the waiting refresh() reads the model's progress
    // when it fires.
    if (m_pendingRedraw.isActive() && !newPhase)
        return;
    // With the 200 ms interval, a report 50 ms after the last redraw arms the timer for the
    // remaining 150 ms, while one after 250 ms redraws at once.
    const qint64 since = m_sinceRedraw.isValid() ? m_sinceRedraw.elapsed() : kProgressRedrawIntervalMs;
    if (newPhase || since >= kProgressRedrawIntervalMs)
        refresh();
    else
        m_pendingRedraw.start(int(kProgressRedrawIntervalMs - since));
}

void IndexingOverlay::refresh()
{
    // Whatever triggered this redraw, it also covers the one waiting, which would otherwise repeat
    // it early in the next interval.
    m_pendingRedraw.stop();
    m_sinceRedraw.start();
    // Recorded before the visibility check, so reports arriving while the panel is hidden are
    // still paced instead of each counting as a new phase.
    m_drawnPhase = m_model.indexing.progress().phase;
    const bool shows = showsPanel();
    setVisible(shows);
    if (!shows)
        return;
    // Kavro Support's live perf figures, directly below the progress, from the first run shown.
    if (!m_perfPanel)
        if (const SupportHooks* hooks = SupportHooksTable::get(); hooks && hooks->makeIndexPerfPanel)
            if ((m_perfPanel = hooks->makeIndexPerfPanel(m_card)))
                static_cast<QVBoxLayout*>(m_card->layout())->insertWidget(1, m_perfPanel);
    const IndexingCoordinator& indexing = m_model.indexing;
    const IndexingStatusViews::Panel panel = IndexingStatusViews::describe(
        indexing.progress(), indexing.isWarmingArtwork(), indexing.artworkWarmProgress(), m_clock);
    // Skipping an equal panel avoids needless updates, as different progress can come out as the
    // same description.
    if (panel != m_progress->panel())
        m_progress->setPanel(panel);
    const bool cancellable = showsCancelButton();
    // Hiding the button also silences its Escape shortcut, since Qt does not fire shortcuts of
    // hidden widgets.
    m_cancel->setVisible(cancellable);
    // Display-only during the warm: clicks pass through to the content below.
    setAttribute(Qt::WA_TransparentForMouseEvents, !cancellable);
    // Siblings created or raised since the last redraw would otherwise cover the panel.
    raise();
}

} // namespace kavro
