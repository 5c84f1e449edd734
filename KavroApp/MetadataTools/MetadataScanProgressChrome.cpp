#include "KavroApp/MetadataTools/MetadataScanProgressChrome.h"
#include "KavroApp/MetadataTools/MetadataFixCards.h"

#include <cmath>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kavro {
namespace {

const QColor kScanWarning(0xff, 0x95, 0x00);

QLabel* chromeLine(QWidget* parent, double factor, QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font = metadataFixScaledFont(font, factor, weight);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace

MetadataScanProgressChrome::MetadataScanProgressChrome(QWidget* parent)
    : QWidget(parent),
      m_stepLine(chromeLine(this, 0.85, QFont::DemiBold)),
      m_bar(new QProgressBar(this)),
      m_stepLabel(chromeLine(this, 0.92)),
      m_caption(chromeLine(this, 0.85))
{
    setObjectName(QStringLiteral("metadataScanProgress"));
    m_stepLine->setForegroundRole(QPalette::PlaceholderText);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(true);
    m_bar->setAccessibleName(QStringLiteral("Analyze progress"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_stepLine);
    layout->addWidget(m_bar);
    layout->addWidget(m_stepLabel);
    layout->addWidget(m_caption);
}

QString MetadataScanProgressChrome::stepLine(MetadataAnalyzeScanPhase phase, bool includesMusicBrainz, bool captionWarning)
{
    if (!includesMusicBrainz)
        return QStringLiteral("Local first");
    if (phase == MetadataAnalyzeScanPhase::local)
        return QStringLiteral("Step 1 of 2 \u00b7 Local first");
    return captionWarning ? QStringLiteral("Step 2 of 2 \u00b7 MusicBrainz \u00b7 Connection issue")
                          : QStringLiteral("Step 2 of 2 \u00b7 MusicBrainz");
}

void MetadataScanProgressChrome::update(MetadataAnalyzeScanPhase phase, bool includesMusicBrainz, double progress,
                                        const QString& stepLabel, const QString& caption, bool captionWarning)
{
    m_stepLine->setText(stepLine(phase, includesMusicBrainz, captionWarning));
    const double clamped = std::clamp(progress, 0.0, 1.0);
    m_bar->setValue(int(std::lround(clamped * 1000)));
    m_bar->setFormat(QStringLiteral("%1%").arg(int(std::lround(clamped * 100))));
    QPalette bar = m_bar->palette();
    bar.setColor(QPalette::Highlight, captionWarning ? kScanWarning : palette().color(QPalette::Highlight));
    m_bar->setPalette(bar);
    m_stepLabel->setText(stepLabel);
    m_stepLabel->setVisible(!stepLabel.isEmpty());
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
    QPalette text = m_caption->palette();
    text.setColor(QPalette::WindowText, captionWarning ? kScanWarning : palette().color(QPalette::PlaceholderText));
    m_caption->setPalette(text);
}

} // namespace kavro
