/*
 * Draws the progress panel of a running analysis over its host and keeps it in step with the
 * model. Changes in the coordinator, the minimised flag and the start-up phase lead to refresh,
 * which rewrites the texts, decides what shows and places the panel. Painting is split in two: the
 * overlay draws the rounded shape and edge, and the opaque body repeats the same fills inside
 * them, as does each grounded child under its own paint. A theme change therefore has to repaint
 * all three.
 */
#include "KavroApp/Shell/TrackAnalysisOverlay.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/TrackAnalysisStatusViews.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/AnalysisWorker/TrackAnalysisWorker.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavro {

TrackAnalysisOverlay::TrackAnalysisOverlay(LibraryModel& model, ThemeController& theme, QWidget* host)
    : QWidget(host), m_model(model), m_theme(theme), m_host(host)
{
    setObjectName(QStringLiteral("TrackAnalysisOverlay"));
    // The rounded corners and the edge are the overlay's own, drawn over what lies beneath; the rest
    // is the opaque body, so the content's repaints (a skeleton's breathing) skip the body and the
    // progress's repaints skip the content.
    auto* frame = new QVBoxLayout(this);
    // bodyInset is 13, so the body starts 13 px from the sides but only 1 px from the top and
    // bottom, just inside the edge line.
    frame->setContentsMargins(bodyInset, 1, bodyInset, 1);
    m_body = new TrackAnalysisOverlayBody(theme, this);
    frame->addWidget(m_body);
    auto* column = new QVBoxLayout(m_body);
    // Counts on from the frame's margins: 13 + 3 puts the content 16 px from the overlay's sides,
    // and 1 + 11 puts it 12 px from the top and bottom.
    column->setContentsMargins(16 - bodyInset, 12 - 1, 16 - bodyInset, 12 - 1);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Analyzing audio"), m_body);
    title->setObjectName(QStringLiteral("TrackAnalysisOverlayTitle"));
    title->setFont(ThemeStyles::font(TextStyle::Headline));
    m_minimize = new QToolButton(m_body);
    m_minimize->setObjectName(QStringLiteral("TrackAnalysisMinimizeButton"));
    m_minimize->setAutoRaise(true);
    m_minimize->setFixedSize(24, 24);
    m_minimize->setToolTip(QStringLiteral("Minimize"));
    m_minimize->setAccessibleName(QStringLiteral("Minimize"));
    pointerHandContinuousHover(m_minimize);
    connect(m_minimize, &QToolButton::clicked, this, [this] { m_model.setIsTrackAnalysisProgressMinimized(true); });
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_minimize);
    column->addLayout(header);

    m_progress = new TrackAnalysisProgressPanel(m_body);
    column->addWidget(m_progress);
    m_body->ground(m_progress);
    // Grounds the widgets the panel holds at this moment. One it created later would not be in the
    // list and would have to be grounded too.
    for (QWidget* child : m_progress->findChildren<QWidget*>())
        m_body->ground(child);

    // The button sits in a row widget of its own, so refresh can hide the whole row and the layout
    // gives its height back.
    m_cancelRow = new QWidget(m_body);
    auto* cancelRow = new QHBoxLayout(m_cancelRow);
    cancelRow->setContentsMargins(0, 0, 0, 0);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_cancelRow);
    m_cancel->setObjectName(QStringLiteral("TrackAnalysisCancelButton"));
    cancelRow->addStretch(1);
    cancelRow->addWidget(m_cancel);
    column->addWidget(m_cancelRow);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.trackAnalysis.requestCancellation(); });
    // Escape cancels while the button shows, wherever the focus is in the window.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), host ? host->window() : this);
    m_escape->setContext(Qt::WindowShortcut);
    // Off until refresh finds Cancel showing; an enabled window shortcut would take Escape from
    // the rest of the window.
    m_escape->setEnabled(false);
    // Goes through the button's click, so Escape and the mouse share one path to
    // requestCancellation.
    connect(m_escape, &QShortcut::activated, this, [this] {
        if (showsPanel() && showsCancelButton())
            m_cancel->click();
    });
    // With a host the shortcut is a child of the window, not of the overlay, and would stay behind
    // in the window after the overlay is gone.
    connect(this, &QObject::destroyed, m_escape, &QObject::deleteLater);

    TrackAnalysisCoordinator& analysis = model.trackAnalysis;
    for (auto signal : {&TrackAnalysisCoordinator::isAnalyzingChanged, &TrackAnalysisCoordinator::isCancellingChanged,
                        &TrackAnalysisCoordinator::progressChanged})
        connect(&analysis, signal, this, &TrackAnalysisOverlay::refresh);
    connect(&model, &LibraryModel::isTrackAnalysisProgressMinimizedChanged, this, &TrackAnalysisOverlay::refresh);
    connect(&model, &LibraryModel::startupPhaseChanged, this, &TrackAnalysisOverlay::refresh);
    connect(&theme, &ThemeController::tokensChanged, this, &TrackAnalysisOverlay::applyTheme);
    if (host)
        host->installEventFilter(this);
    // The theme comes first, because refresh may already show the panel when a drain is running.
    applyTheme();
    refresh();
}

bool TrackAnalysisOverlay::showsPanel() const
{
    return m_model.startupPhase() == LibraryModel::StartupPhase::ready && m_model.trackAnalysis.isAnalyzing()
        && !m_model.isTrackAnalysisProgressMinimized();
}

// Once cancelling has begun the panel may stay up while the drain winds down, but Cancel goes and
// Escape is released.
bool TrackAnalysisOverlay::showsCancelButton() const
{
    return m_model.trackAnalysis.isAnalyzing() && !m_model.trackAnalysis.isCancelling();
}

void TrackAnalysisOverlay::refresh()
{
    const TrackAnalysisCoordinator& analysis = m_model.trackAnalysis;
    // The texts and the row's visibility are set even while the panel is hidden, and before place,
    // because the height measured there depends on both.
    m_progress->setPanel(TrackAnalysisStatusViews::describe(analysis.progress(), analysis.isCancelling(),
                                                            TrackAnalysisWorker::absoluteNow()));
    m_cancelRow->setVisible(showsCancelButton());
    const bool shows = showsPanel();
    m_escape->setEnabled(shows && showsCancelButton());
    // Placed and raised before it becomes visible, so it does not flash at an old position or
    // under a sibling.
    if (shows) {
        place();
        raise();
    }
    setVisible(shows);
}

void TrackAnalysisOverlay::place()
{
    if (!m_host)
        return;
    // A host 1000 px wide gives 420 and x = 290; one of 400 px gives 400 - 56 = 344 and x = 28.
    // Below 56 px the difference is negative and the width is held at 0.
    const int width = std::max(0, std::min(maximumWidth, m_host->width() - 2 * horizontalInset));
    // heightForWidth is -1 when nothing in the layout depends on its width; the size hint serves
    // then.
    const int height = layout()->heightForWidth(width) > 0 ? layout()->heightForWidth(width) : sizeHint().height();
    setGeometry((m_host->width() - width) / 2, topInset, width, height);
}

void TrackAnalysisOverlay::applyTheme()
{
    const ThemeTokens& tokens = m_theme.tokens();
    QFont symbolFont = ThemeStyles::font(TextStyle::Caption, QFont::DemiBold);
    // The icon is made in the theme's colour, so it has to be made anew for each theme.
    m_minimize->setIcon(ThemeAssets::symbolIcon(QStringLiteral("chevron.down"), tokens.muted));
    m_minimize->setIconSize(QSize(symbolFont.pixelSize() + 2, symbolFont.pixelSize() + 2));
    update();
    m_body->repaintMaterial();
}

bool TrackAnalysisOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden panel is not moved; refresh places it before showing it.
    if (watched == m_host && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

namespace {
// The thin material without its blur: the window's ground under the surface tint, opaque so the
// content stays behind it.
void fillMaterial(QPainter& painter, const ThemeTokens& tokens, const QPainterPath& shape)
{
    // The background is forced to full opacity because the surface tint may be translucent. The
    // order matters: the tint lies on top.
    painter.fillPath(shape, withOpacity(tokens.background, 1.0));
    painter.fillPath(shape, tokens.surface);
}
} // namespace

TrackAnalysisOverlayBody::TrackAnalysisOverlayBody(ThemeController& theme, QWidget* parent) : QWidget(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("TrackAnalysisOverlayBody"));
    // Tells Qt not to draw what lies beneath first, so paintEvent has to cover every pixel of the
    // body.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The opaque attribute and the filter belong together: the filter's fill covers the pixels that Qt
// no longer clears for the child. The list holds QPointers, so a child may be deleted while it is
// grounded.
void TrackAnalysisOverlayBody::ground(QWidget* child)
{
    child->setAttribute(Qt::WA_OpaquePaintEvent);
    child->installEventFilter(this);
    m_grounded.append(child);
}

void TrackAnalysisOverlayBody::repaintMaterial()
{
    update();
    for (const QPointer<QWidget>& child : std::as_const(m_grounded))
        if (child)
            child->update();
}

bool TrackAnalysisOverlayBody::eventFilter(QObject* watched, QEvent* event)
{
    // Under the child's own paint, which follows.
    auto* child = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Paint && child && m_grounded.contains(child)) {
        // The painter ends with this block, before the child's own paint event opens another on
        // the same widget. The event is then passed on, so the child still draws.
        QPainter painter(child);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRect(QRectF(child->rect()));
        fillMaterial(painter, m_theme.tokens(), shape);
    }
    return QWidget::eventFilter(watched, event);
}

void TrackAnalysisOverlayBody::paintEvent(QPaintEvent*)
{
    // The same fills as the overlay's inside its corners, so the pixels are the overlay's own.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    fillMaterial(painter, m_theme.tokens(), shape);
}

void TrackAnalysisOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens& tokens = m_theme.tokens();
    QPainterPath shape;
    // A 1-px pen is centred on its path, so a path at 0.5 covers exactly the pixels from 0 to 1.
    // On whole coordinates the line would be spread over two pixels and half of it clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    fillMaterial(painter, tokens, shape);
    QColor edge = tokens.foreground;
    edge.setAlphaF(0.06);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(shape);
}

} // namespace kavro
