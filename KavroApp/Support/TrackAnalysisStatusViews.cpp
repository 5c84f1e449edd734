/*
 * Turns the progress of an analysis into a plain Panel value and shows that value in a widget.
 * describe picks the kind and fills the texts, with the time left from remainingTimeLabel;
 * setPanel then fills, shows or hides child widgets that the constructor built once. Neither half
 * reads a clock: the time comes in as now, so the caller must describe and set a new panel for the
 * texts to move on.
 */
#include "KavroApp/Support/TrackAnalysisStatusViews.h"

#include "KavroApp/Support/ElidedLine.h"
#include "KavroTheme/ThemeStyles.h"

#include <algorithm>
#include <cmath>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kavro {

namespace {
constexpr int kAnalysisBarSteps = 1000;
} // namespace

QString TrackAnalysisStatusViews::remainingTimeLabel(const TrackAnalysisProgress& progress, double now)
{
    const std::optional<double> estimate = progress.estimatedRemainingSeconds(now);
    // Without an estimate, a run that has tracks but has finished none says it is estimating; the
    // other cases, such as a total of 0, show a dash.
    if (!estimate)
        return progress.total >= 1 && progress.completed == 0 ? QStringLiteral("Estimating\u2026") : QStringLiteral("\u2014");
    const double e = *estimate;
    if (e < 5)
        return QStringLiteral("Almost done");
    if (e < 60)
        return QStringLiteral("~%1s left").arg(std::llround(e));
    // Hours and minutes come from whole seconds: 3900 gives 65 minutes and so "~1h 5m left", while
    // 7200 has no minutes over and gives "~2h left".
    const long long truncated = (long long)e;
    const long long minutes = truncated / 60;
    if (truncated >= 3600) {
        const long long hours = minutes / 60;
        const long long rest = minutes % 60;
        return rest == 0 ? QStringLiteral("~%1h left").arg(hours) : QStringLiteral("~%1h %2m left").arg(hours).arg(rest);
    }
    const long long seconds = std::llround(e) % 60;
    // A small remainder is dropped: 194 seconds reads "~3m left", 195 reads "~3m 15s left".
    return seconds > 14 ? QStringLiteral("~%1m %2s left").arg(minutes).arg(seconds) : QStringLiteral("~%1m left").arg(minutes);
}

TrackAnalysisStatusViews::Panel TrackAnalysisStatusViews::describe(const TrackAnalysisProgress& progress, bool isCancelling,
                                                                   double now)
{
    Panel panel;
    // Cancelling wins over any progress. The other fields keep their defaults, so two cancelling
    // panels compare equal whatever the counts behind them.
    if (isCancelling) {
        panel.kind = Panel::Kind::cancelling;
        return panel;
    }
    // With no total yet the panel goes back as it was made, and its default kind is preparing.
    if (progress.total < 1)
        return panel;
    panel.kind = Panel::Kind::running;
    panel.countText = QStringLiteral("%1 of %2 tracks").arg(progress.completed).arg(progress.total);
    panel.remainingText = remainingTimeLabel(progress, now);
    panel.fraction = progress.fraction();
    // A missing path and an empty one both leave the name unset, which hides the file line.
    if (progress.currentPath && !progress.currentPath->isEmpty())
        panel.fileName = QFileInfo(*progress.currentPath).fileName();
    if (const double rate = progress.tracksPerSecond(now); rate > 0)
        panel.rateLine = QString::asprintf("%.1f tracks/s", rate);
    return panel;
}

TrackAnalysisProgressPanel::TrackAnalysisProgressPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TrackAnalysisProgressPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The stopping row has a widget of its own, so one setVisible call covers its spinner and its
    // text.
    m_stopping = new QWidget(this);
    auto* stoppingRow = new QHBoxLayout(m_stopping);
    stoppingRow->setContentsMargins(0, 0, 0, 0);
    stoppingRow->setSpacing(8);
    auto* spinner = new QProgressBar(m_stopping);
    // An equal minimum and maximum of 0 makes QProgressBar a busy indicator with no share to show.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 6);
    auto* stoppingText = new QLabel(QStringLiteral("Stopping after current track\u2026"), m_stopping);
    stoppingText->setObjectName(QStringLiteral("TrackAnalysisStoppingText"));
    stoppingText->setFont(ThemeStyles::font(TextStyle::Subheadline));
    stoppingText->setForegroundRole(QPalette::PlaceholderText);
    stoppingRow->addWidget(spinner);
    stoppingRow->addWidget(stoppingText);
    stoppingRow->addStretch(1);
    column->addWidget(m_stopping);

    auto* countRow = new QHBoxLayout;
    countRow->setSpacing(8);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("TrackAnalysisCountText"));
    m_count->setFont(ThemeStyles::font(TextStyle::Subheadline, QFont::Medium));
    m_remaining = new QLabel(this);
    m_remaining->setObjectName(QStringLiteral("TrackAnalysisRemainingTime"));
    m_remaining->setFont(ThemeStyles::font(TextStyle::Caption));
    m_remaining->setForegroundRole(QPalette::PlaceholderText);
    countRow->addWidget(m_count);
    countRow->addStretch(1);
    countRow->addWidget(m_remaining, 0, Qt::AlignBaseline);
    column->addLayout(countRow);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("TrackAnalysisProgressBar"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar);
    const auto caption = [this](const QString& name) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setFont(ThemeStyles::font(TextStyle::Caption));
        label->setForegroundRole(QPalette::PlaceholderText);
        // Plain text keeps QLabel from reading its content as markup.
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    m_file = new ElidedLine(Qt::ElideMiddle, this);
    m_file->setObjectName(QStringLiteral("TrackAnalysisFileLine"));
    m_file->setFont(ThemeStyles::font(TextStyle::Caption));
    m_file->setForegroundRole(QPalette::PlaceholderText);
    m_rate = caption(QStringLiteral("TrackAnalysisRateLine"));
    column->addWidget(m_file);
    column->addWidget(m_rate);
    // A default Panel is of the preparing kind, so the children start in a state that belongs
    // together, before the first description arrives.
    setPanel({});
}

// Takes the whole state from the panel given, whatever was shown before. The count label and the
// bar serve both preparing and running, so their text and range are set anew for each of the two.
void TrackAnalysisProgressPanel::setPanel(const TrackAnalysisStatusViews::Panel& panel)
{
    using Kind = TrackAnalysisStatusViews::Panel::Kind;
    m_panel = panel;
    m_stopping->setVisible(panel.kind == Kind::cancelling);
    m_bar->setVisible(panel.kind != Kind::cancelling);
    m_count->setVisible(panel.kind != Kind::cancelling);
    m_remaining->setVisible(panel.kind == Kind::running);
    if (panel.kind == Kind::preparing) {
        m_count->setText(QStringLiteral("Preparing\u2026"));
        m_bar->setRange(0, 0);
    } else if (panel.kind == Kind::running) {
        m_count->setText(panel.countText);
        m_remaining->setText(panel.remainingText);
        // Takes the bar out of the busy state that preparing gave it.
        m_bar->setRange(0, kAnalysisBarSteps);
        // Clamped so that a fraction outside 0 to 1 still lands on the bar; 0.4567 becomes step
        // 457.
        m_bar->setValue(int(std::lround(std::clamp(panel.fraction, 0.0, 1.0) * kAnalysisBarSteps)));
    }
    const bool running = panel.kind == Kind::running;
    // An absent name clears the text too, so an earlier file's name does not stay behind in the
    // hidden line.
    m_file->setFullText(panel.fileName.value_or(QString()));
    m_file->setVisible(running && panel.fileName.has_value());
    m_rate->setText(panel.rateLine.value_or(QString()));
    m_rate->setVisible(running && panel.rateLine.has_value());
}

} // namespace kavro
