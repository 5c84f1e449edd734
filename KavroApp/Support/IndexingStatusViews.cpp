/*
 * Turns the state of library work into a plain Panel and draws such a Panel with widgets.
 * describe() chooses the main bar through a chain of cases in which the first match wins, then
 * adds the detail and rate lines on their own conditions. setPanel() copies the result into the
 * labels and the bar and knows nothing of phases or clocks. The Panel is all that passes between
 * the two halves.
 */
#include "KavroApp/Support/IndexingStatusViews.h"
#include "KavroTheme/ThemeStyles.h"

#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kavro {

namespace {
// Steps of a full bar: a fraction of 0.253 is drawn as 253 of 1000, so the bar also moves for less
// than one percent.
constexpr int kBarRange = 1000;
} // namespace

namespace IndexingStatusViews {

namespace {


bool isFilePhase(IndexingPhase phase) { return usesFileProgress(phase); }

MainProgress fileRow(const IndexingProgress& progress, const Clock& clock)
{
    return {MainProgress::Kind::fileRow, fileProgressTitle(progress), progress.fraction(),
            IndexingCoordinator::remainingTimeText(progress, clock)};
}

MainProgress indeterminate(const QString& title) { return {MainProgress::Kind::indeterminate, title, 0, {}}; }
} // namespace

QString fileProgressTitle(const IndexingProgress& progress)
{
    // Every phase other than scanning and importing reads "Indexing ".
    QString title = progress.phase == IndexingPhase::scanningFiles    ? QStringLiteral("Scanning ")
                    : progress.phase == IndexingPhase::importingFiles ? QStringLiteral("Importing ")
                                                                      : QStringLiteral("Indexing ");
    return title + QString::number(progress.completed) + u'/' + QString::number(progress.total);
}

Panel describe(const IndexingProgress& progress, bool isWarmingArtwork,
               const IndexingCoordinator::OptionalWarmProgress& warm, const Clock& clock)
{
    Panel panel;
    const IndexingPhase phase = progress.phase;
    // Warming wins over any phase, but only with a total above 0, which also keeps the division
    // below from dividing by zero. 3 done of 12 gives 0.25, and a count beyond the total is held
    // at 1.
    if (isWarmingArtwork && warm && warm->total > 0) {
        panel.main = {MainProgress::Kind::determinate,
                      QStringLiteral("Preparing artwork ") + QString::number(warm->done) + u'/' + QString::number(warm->total),
                      std::clamp(double(warm->done) / double(warm->total), 0.0, 1.0), {}};
    } else if (isFilePhase(phase) && progress.total >= 1 && progress.completed < progress.total) {
        // Counted only while files are left: 3 of 10 ends here, while 10 of 10 or a total of 0
        // goes on to the cases below.
        panel.main = fileRow(progress, clock);
    } else if (phase != IndexingPhase::idle && phase != IndexingPhase::finished) {
        // Work is still going on but there is no open file count to show, so the bar is busy under
        // the phase's own title.
        panel.main = indeterminate(title(phase));
    } else if (progress.total >= 1) {
        // Idle or finished with a known total keeps the counted row, so 10/10 stays readable at
        // the end.
        panel.main = fileRow(progress, clock);
    } else {
        panel.main = indeterminate(QStringLiteral("Indexing…"));
    }
    // Both extra lines stay unset during warming, even if a missing warm total made the main bar
    // fall through to one of the file cases.
    if (!isWarmingArtwork && progress.detail && !progress.detail->isEmpty())
        panel.detailLine = *progress.detail;
    // The rate is rounded to whole files, so 12.6 reads "13 files/s"; a rate of 0 leaves the line
    // out.
    if (!isWarmingArtwork && progress.filesPerSecond > 0 && progress.total >= 1
        && (phase == IndexingPhase::importingFiles || phase == IndexingPhase::readingMetadata))
        panel.rateLine = QString::asprintf("%.0f files/s", progress.filesPerSecond);
    return panel;
}

} // namespace IndexingStatusViews

IndexingProgressPanel::IndexingProgressPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("IndexingProgressPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("IndexingProgressTitle"));
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    m_remaining = new QLabel(this);
    m_remaining->setObjectName(QStringLiteral("IndexingRemainingTime"));
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    titleRow->addWidget(m_remaining, 0, Qt::AlignBaseline);
    column->addLayout(titleRow);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar);
    auto secondary = [this](const QString& name) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setForegroundRole(QPalette::PlaceholderText);
        label->setFont(ThemeStyles::font(TextStyle::Subheadline));
        return label;
    };
    m_detail = secondary(QStringLiteral("IndexingDetailLine"));
    m_rate = secondary(QStringLiteral("IndexingRateLine"));
    column->addWidget(m_detail);
    column->addWidget(m_rate);
    // Has to come after all the children exist, since setPanel() uses each of them. The default
    // Panel is indeterminate, so the block starts with a busy bar and no secondary lines.
    setPanel({});
}

void IndexingProgressPanel::setPanel(const IndexingStatusViews::Panel& panel)
{
    using Kind = IndexingStatusViews::MainProgress::Kind;
    m_panel = panel;
    m_title->setText(panel.main.title);
    m_remaining->setText(panel.main.remainingTime);
    // Goes by the kind, not the text: a file row keeps this label visible even while its remaining
    // time is empty.
    m_remaining->setVisible(panel.main.kind == Kind::fileRow);
    if (panel.main.kind == Kind::indeterminate) {
        // A range of 0 to 0 is how QProgressBar is told to show its busy state.
        m_bar->setRange(0, 0);
    } else {
        // Leaves the busy state by restoring a real range before the value is set.
        m_bar->setRange(0, kBarRange);
        m_bar->setValue(int(std::lround(std::clamp(panel.main.fraction, 0.0, 1.0) * kBarRange)));
    }
    // An unset line is cleared as well as hidden, so the label keeps no text from the panel
    // before.
    m_detail->setText(panel.detailLine.value_or(QString()));
    m_detail->setVisible(panel.detailLine.has_value());
    m_rate->setText(panel.rateLine.value_or(QString()));
    m_rate->setVisible(panel.rateLine.has_value());
}

} // namespace kavro
