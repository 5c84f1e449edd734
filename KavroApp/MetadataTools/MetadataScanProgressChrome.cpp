/*
 * Draws the scan header from values its caller pushes in, with no timer or model link of its own.
 * The constructor lays out one column in a compact or a full form, and update then writes the
 * texts and the bar value. The warning flag is kept between updates because a palette change runs
 * applyInks again on its own.
 */
#include "KavroApp/MetadataTools/MetadataScanProgressChrome.h"

#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/Support/PaletteRedraw.h"

#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kavro {

namespace ChromeText = MetadataToolsText;

namespace {

// Tenths of a percent, finer than the whole-number label: a progress of 0.4567 sets the bar to 457
// while the label reads 46%.
constexpr int kBarSteps = 1000;

QLabel* textLine(QWidget* parent, bool compact)
{
    QLabel* line = ChromeText::label(QString(), parent, ChromeText::Role::caption, ChromeText::Tone::secondary);
    line->setAlignment(compact ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
    return line;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

} // namespace

MetadataScanProgressChrome::MetadataScanProgressChrome(bool compact, QWidget* parent)
    : QWidget(parent),
      m_compact(compact),
      m_phaseLine(ChromeText::label(QString(), this, ChromeText::Role::caption, ChromeText::Tone::secondary, QFont::DemiBold)),
      m_percent(ChromeText::label(QString(), this, ChromeText::Role::caption, ChromeText::Tone::secondary, QFont::DemiBold, false)),
      m_bar(new QProgressBar(this)),
      m_stepLabel(textLine(this, compact)),
      m_caption(textLine(this, compact))
{
    setObjectName(QStringLiteral("metadataScanProgress"));
    // The compact form's texts wrap within 280 pt; the bar row is narrower than that.
    if (compact)
        setMaximumWidth(compactTextWidth);
    m_phaseLine->setAlignment(compact ? Qt::AlignHCenter : Qt::AlignLeft);
    // The minimum width and the right alignment keep the bar from shifting as digits are added, as
    // long as the text fits in 36.
    m_percent->setMinimumWidth(36);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_bar->setRange(0, kBarSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setAccessibleName(QStringLiteral("Analyze progress"));
    if (compact)
        m_bar->setMaximumWidth(compactBarWidth);
    ChromeText::makeSelectable(m_stepLabel);

    auto* layout = ChromeText::column(this, 8);
    layout->addWidget(m_phaseLine);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_percent, 0, Qt::AlignVCenter);
    row->addWidget(m_bar, 1, Qt::AlignVCenter);
    if (compact) {
        // A layout has no maximum width, so a widget carries the row: at most 36 + 8 + 220 = 264,
        // within the 280 of the texts, and at least 164.
        auto* holder = new QWidget(this);
        holder->setLayout(row);
        holder->setMaximumWidth(36 + 8 + compactBarWidth);
        holder->setMinimumWidth(36 + 8 + 120);
        row->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(holder, 0, Qt::AlignHCenter);
    } else {
        layout->addLayout(row);
    }
    layout->addWidget(m_stepLabel);
    layout->addWidget(m_caption);
    // The inks are set by value: a scheme switch (a palette change here) sets them again.
    PaletteRedraw::set(this, [this] { applyInks(); });
}

QString MetadataScanProgressChrome::phaseLine(MetadataAnalyzeScanPhase phase, bool includesMusicBrainz, bool captionWarning)
{
    // Without MusicBrainz there is one step, so phase and warning are both ignored. In the local
    // phase the warning does not change the wording either, though update still turns the inks
    // orange.
    if (!includesMusicBrainz)
        return QStringLiteral("Local first");
    if (phase == MetadataAnalyzeScanPhase::local)
        return QStringLiteral("Step 1 of 2 \u00b7 Local first");
    return captionWarning ? QStringLiteral("Step 2 of 2 \u00b7 MusicBrainz \u00b7 Connection issue")
                          : QStringLiteral("Step 2 of 2 \u00b7 MusicBrainz");
}

int MetadataScanProgressChrome::percentage(double progress)
{
    if (!(progress >= 0)) // below 0, or NaN
        return 0;
    return int(std::lround(std::min(progress, 1.0) * 100));
}

// The name hides QWidget::update, so a plain repaint of this type has to be written
// QWidget::update().
void MetadataScanProgressChrome::update(MetadataAnalyzeScanPhase phase, bool includesMusicBrainz, double progress,
                                        const QString& stepLabel, const QString& caption, bool captionWarning)
{
    m_phaseLine->setText(phaseLine(phase, includesMusicBrainz, captionWarning));
    m_percent->setText(QString::number(percentage(progress)) + QLatin1Char('%'));
    // The widget holds values inside its range only; past either end it draws the same full or empty bar.
    const double shown = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    // NaN is replaced before the clamp because std::clamp would pass it through, and rounding NaN
    // to an integer gives no usable value.
    m_bar->setValue(int(std::lround(shown * kBarSteps)));
    m_stepLabel->setText(stepLabel);
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
    m_warning = captionWarning;
    applyInks();
}

void MetadataScanProgressChrome::applyInks()
{
    QPalette bar = m_bar->palette();
    // The normal colour is read from this widget, not from the bar, whose own Highlight may still
    // be the orange of an earlier warning.
    bar.setColor(QPalette::Highlight, m_warning ? ChromeText::orange : palette().color(QPalette::Highlight));
    m_bar->setPalette(bar);
    // setTextColor drops the tone redraw that label registered, so these two lines now follow the
    // palette through applyInks alone; the phase and percent lines keep their own redraw.
    ChromeText::setTextColor(m_stepLabel, m_warning ? ChromeText::orange : ChromeText::toneColor(this, ChromeText::Tone::secondary));
    ChromeText::setTextColor(m_caption, m_warning ? withAlpha(ChromeText::orange, 0.9) : withAlpha(ChromeText::toneColor(this, ChromeText::Tone::secondary), 0.7));
}

} // namespace kavro
