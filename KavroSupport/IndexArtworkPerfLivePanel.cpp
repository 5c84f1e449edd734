/*
 * Shows the perf monitor's present figures as a small column of text lines. The static line
 * functions build each text from the monitor alone, without a widget. The constructor lays out the
 * labels, connects the monitor's change signal to the refresh and runs it once; from then on each
 * refresh decides whether the panel shows and rewrites the texts. The panel keeps no figures of
 * its own.
 */
#include "KavroSupport/IndexArtworkPerfLivePanel.h"

#include "KavroSupport/IndexArtworkPerfMonitor.h"
#include "KavroApp/Support/PaletteRedraw.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kavro {

namespace indexperfpanel {

constexpr int kRecentPhaseCount = 4;

// Returns the bytes by value; in the calls below the temporary lives until the whole asprintf call
// is done, so constData() stays valid there. QString::asprintf reads %s as UTF-8.
QByteArray panelPhaseRaw(IndexingPhase phase)
{
    return toText(phase).toUtf8();
}

QFont monospaced(TextStyle style)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(ThemeStyles::metrics(style).pixelSize);
    return font;
}

} // namespace indexperfpanel

using namespace indexperfpanel;

bool IndexArtworkPerfLivePanel::showsContent(const IndexArtworkPerfMonitor& monitor)
{
    return KavroAppStorage::isSupportApp() && (monitor.isSessionActive() || monitor.currentPhase() != IndexingPhase::idle);
}

QString IndexArtworkPerfLivePanel::phaseLine(const IndexArtworkPerfMonitor& m)
{
    // The monitor keeps milliseconds and the line shows seconds: 12340 ms reads "elapsed=12.3s".
    return QString::asprintf("phase=%s elapsed=%.1fs files/s=%.0f", panelPhaseRaw(m.currentPhase()).constData(),
                             m.phaseElapsedMs() / 1000.0, m.filesPerSecond());
}

QString IndexArtworkPerfLivePanel::tileLine(const IndexArtworkPerfMonitor& m)
{
    return QString::asprintf("tile ensureCached in=%lld done=%lld extract=%lld last=%.0fms avg=%.0fms",
                             static_cast<long long>(m.tileInFlight()), static_cast<long long>(m.tileCompleted()),
                             static_cast<long long>(m.tileExtracted()), m.tileLastMs(), m.tileAvgMs());
}

QString IndexArtworkPerfLivePanel::warmLine(const IndexArtworkPerfMonitor& m)
{
    // Album counts are shown during the warm-up and for as long as a total is known afterwards,
    // for example "warm albums=40/200 (2.5/s) ...". Otherwise the line falls back to the plain
    // request counters.
    if (m.warmAlbumsTotal() >= 1 || m.currentPhase() == IndexingPhase::warmingArtwork)
        return QStringLiteral("warm albums=%1/%2 (%3/s) ensure in=%4 last=%5ms")
            .arg(m.warmAlbumsDone())
            .arg(m.warmAlbumsTotal())
            .arg(m.warmRateText())
            .arg(m.warmInFlight())
            .arg(QString::asprintf("%.0f", m.warmLastMs()));
    return QString::asprintf("warm ensure in=%lld done=%lld extract=%lld", static_cast<long long>(m.warmInFlight()),
                             static_cast<long long>(m.warmCompleted()), static_cast<long long>(m.warmExtracted()));
}

QString IndexArtworkPerfLivePanel::liveBrowseLine(const IndexArtworkPerfMonitor& m)
{
    return QString::asprintf("liveBrowse \u00d7%lld last=%.0fms", static_cast<long long>(m.liveBrowseCount()), m.liveBrowseLastMs());
}

QString IndexArtworkPerfLivePanel::recentPhasesLine(const IndexArtworkPerfMonitor& m)
{
    const auto& durations = m.phaseDurationsMs();
    QStringList parts;
    // Starts at the fourth phase from the end: with 6 entries at index 2, with 3 entries at 0,
    // because max() catches the -1. This works only while the size type is signed.
    for (qsizetype i = std::max<qsizetype>(0, durations.size() - kRecentPhaseCount); i < durations.size(); ++i)
        parts.append(QString::asprintf("%s %.0fms", panelPhaseRaw(durations.at(i).phase).constData(), durations.at(i).ms));
    return QStringLiteral("done: ") + parts.join(QStringLiteral(" \u00b7 "));
}

IndexArtworkPerfLivePanel::IndexArtworkPerfLivePanel(IndexArtworkPerfMonitor& monitor, QWidget* parent)
    : QWidget(parent), m_monitor(monitor)
{
    setObjectName(QStringLiteral("IndexArtworkPerfLivePanel"));
    setAccessibleName(QStringLiteral("Index performance"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Index perf"), this);
    title->setFont(ThemeStyles::font(TextStyle::Caption, QFont::DemiBold));
    m_bottleneck = new QLabel(this);
    m_bottleneck->setObjectName(QStringLiteral("IndexPerfBottleneck"));
    m_bottleneck->setFont(monospaced(TextStyle::Caption2));
    m_bottleneck->setForegroundRole(QPalette::PlaceholderText);
    // Plain text keeps Qt from guessing at rich text in the verdict.
    m_bottleneck->setTextFormat(Qt::PlainText);
    header->addWidget(title, 0, Qt::AlignBaseline);
    header->addStretch(1);
    header->addWidget(m_bottleneck, 0, Qt::AlignBaseline);
    column->addLayout(header);

    // Makes one label and appends it to the column, so the order of the calls below is the order
    // on screen.
    auto line = [this, column](const QString& name, QPalette::ColorRole role) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setFont(monospaced(TextStyle::Caption2));
        label->setForegroundRole(role);
        label->setTextFormat(Qt::PlainText);
        column->addWidget(label);
        return label;
    };
    m_phase = line(QStringLiteral("IndexPerfPhaseLine"), QPalette::PlaceholderText);
    m_tile = line(QStringLiteral("IndexPerfTileLine"), QPalette::PlaceholderText);
    m_warm = line(QStringLiteral("IndexPerfWarmLine"), QPalette::PlaceholderText);
    m_liveBrowse = line(QStringLiteral("IndexPerfLiveBrowseLine"), QPalette::PlaceholderText);
    m_recentPhases = line(QStringLiteral("IndexPerfRecentPhasesLine"), QPalette::PlaceholderText);
    // Tertiary: the placeholder colour at a lower opacity, again at each scheme switch.
    PaletteRedraw::set(m_recentPhases, [this] {
        QPalette faint = m_recentPhases->palette();
        // Only the placeholder role is changed, since that is the role the label draws its text
        // with. The colour is derived from the panel's own WindowText, not from the label's
        // palette, so running it again does not fade the text further.
        faint.setColor(QPalette::PlaceholderText, ThemeStyles::color(palette().color(QPalette::WindowText), HierarchicalStyle::Tertiary));
        m_recentPhases->setPalette(faint);
    });
    m_recentPhases->setWordWrap(true);
    // Room for two wrapped lines plus 2 pixels: a line spacing of 14 gives 30. It is measured with
    // the label's font, so it has to follow the line() call that sets it.
    m_recentPhases->setMaximumHeight(m_recentPhases->fontMetrics().lineSpacing() * 2 + 2);

    // The monitor passes many separate change signals on as this one, so a single report can run
    // refresh several times; refresh must stay cheap and must not change the monitor.
    connect(&monitor, &IndexArtworkPerfMonitor::figuresChanged, this, &IndexArtworkPerfLivePanel::refresh);
    // Fills the labels at once, as a session may already be running when the panel is built.
    refresh();
}

void IndexArtworkPerfLivePanel::refresh()
{
    const bool shows = showsContent(m_monitor);
    setVisible(shows);
    // While hidden, the labels keep their old texts; they are rewritten by the refresh that shows
    // the panel again.
    if (!shows)
        return;
    m_bottleneck->setText(m_monitor.bottleneckLabel());
    setAccessibleDescription(m_monitor.bottleneckLabel());
    m_phase->setText(phaseLine(m_monitor));
    m_tile->setText(tileLine(m_monitor));
    m_warm->setText(warmLine(m_monitor));
    // The two optional lines are hidden while they have nothing to tell, so they take no room in
    // the column.
    m_liveBrowse->setVisible(m_monitor.liveBrowseCount() >= 1);
    m_liveBrowse->setText(liveBrowseLine(m_monitor));
    m_recentPhases->setVisible(!m_monitor.phaseDurationsMs().isEmpty());
    m_recentPhases->setText(recentPhasesLine(m_monitor));
}

} // namespace kavro
