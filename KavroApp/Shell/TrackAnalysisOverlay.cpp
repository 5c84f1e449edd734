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
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Analyzing audio"), this);
    title->setObjectName(QStringLiteral("TrackAnalysisOverlayTitle"));
    title->setFont(ThemeStyles::font(TextStyle::Headline));
    m_minimize = new QToolButton(this);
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

    m_progress = new TrackAnalysisProgressPanel(this);
    column->addWidget(m_progress);

    m_cancelRow = new QWidget(this);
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
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, [this] {
        if (showsPanel() && showsCancelButton())
            m_cancel->click();
    });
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
    applyTheme();
    refresh();
}

bool TrackAnalysisOverlay::showsPanel() const
{
    return m_model.startupPhase() == LibraryModel::StartupPhase::ready && m_model.trackAnalysis.isAnalyzing()
        && !m_model.isTrackAnalysisProgressMinimized();
}

bool TrackAnalysisOverlay::showsCancelButton() const
{
    return m_model.trackAnalysis.isAnalyzing() && !m_model.trackAnalysis.isCancelling();
}

void TrackAnalysisOverlay::refresh()
{
    const TrackAnalysisCoordinator& analysis = m_model.trackAnalysis;
    m_progress->setPanel(TrackAnalysisStatusViews::describe(analysis.progress(), analysis.isCancelling(),
                                                            TrackAnalysisWorker::absoluteNow()));
    m_cancelRow->setVisible(showsCancelButton());
    const bool shows = showsPanel();
    m_escape->setEnabled(shows && showsCancelButton());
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
    const int width = std::max(0, std::min(maximumWidth, m_host->width() - 2 * horizontalInset));
    const int height = layout()->heightForWidth(width) > 0 ? layout()->heightForWidth(width) : sizeHint().height();
    setGeometry((m_host->width() - width) / 2, topInset, width, height);
}

void TrackAnalysisOverlay::applyTheme()
{
    const ThemeTokens& tokens = m_theme.tokens();
    QFont symbolFont = ThemeStyles::font(TextStyle::Caption, QFont::DemiBold);
    m_minimize->setIcon(ThemeAssets::symbolIcon(QStringLiteral("chevron.down"), tokens.muted));
    m_minimize->setIconSize(QSize(symbolFont.pixelSize() + 2, symbolFont.pixelSize() + 2));
    update();
}

bool TrackAnalysisOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void TrackAnalysisOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens& tokens = m_theme.tokens();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // The thin material without its blur: the window's ground under the surface tint, opaque so the
    // content stays behind it.
    painter.fillPath(shape, withOpacity(tokens.background, 1.0));
    painter.fillPath(shape, tokens.surface);
    QColor edge = tokens.foreground;
    edge.setAlphaF(0.06);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(shape);
}

} // namespace kavro
