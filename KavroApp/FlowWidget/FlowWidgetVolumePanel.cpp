#include "KavroApp/FlowWidget/FlowWidgetVolumePanel.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/NowPlayingBar/NowPlayingBar.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarButtons.h"
#include "KavroApp/NowPlayingBar/PlainLinearTrackBar.h"
#include "KavroApp/NowPlayingBar/ScrollWheelModifiers.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeStyles.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace kavro {

namespace {
// Row: 12 | speaker 12 | 6 | slider 72 | 12, padded 3 above and below; the slider's bed is 24 high.
constexpr double kSide = 12;
constexpr double kSpeakerWidth = 12;
constexpr double kSpeakerHeight = 14;
constexpr double kSpacing = 6;
constexpr double kSliderWidth = 72;
constexpr double kSliderHeight = 18;
constexpr double kBedHeight = kSliderHeight + 6;
} // namespace

FlowWidgetVolumePanel::FlowWidgetVolumePanel(BrowseEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("flowWidgetVolumePanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(panelWidth, panelHeight);
    m_speaker = new BarSymbolButton(QStringLiteral("speaker"), 10, QSize(int(kSpeakerWidth), int(kSpeakerHeight)), this);
    m_speaker->setGeometry(int(kSide), int((panelHeight - kSpeakerHeight) / 2), int(kSpeakerWidth), int(kSpeakerHeight));
    pointerHandContinuousHover(m_speaker);
    connect(m_speaker, &QAbstractButton::clicked, this, &FlowWidgetVolumePanel::toggleVolumeViaSpeakerIcon);

    m_slider = new PlainLinearTrackBar(this);
    m_slider->setObjectName(QStringLiteral("volume"));
    m_slider->setRange(0, 1);
    m_slider->setBarHeight(3);
    m_slider->setAccessibilityTitle(tr("Volume"));
    m_slider->setGeometry(int(kSide + kSpeakerWidth + kSpacing), int((panelHeight - kSliderHeight) / 2), int(kSliderWidth),
                          int(kSliderHeight));
    // Every drag update reaches the engine at once; the engine clamps and stores it.
    m_slider->onValueChanged = [this](double value) { m_environment.engine().setVolume(float(value)); };

    connect(&environment.engine(), &PlaybackEngine::volumeChanged, this, &FlowWidgetVolumePanel::refresh);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, &FlowWidgetVolumePanel::refreshTheme);
    refreshTheme();
}

FlowWidgetVolumePanel::~FlowWidgetVolumePanel()
{
    if (m_watchingWheel)
        qApp->removeEventFilter(this);
}

QString FlowWidgetVolumePanel::speakerToolTip(float volume)
{
    return volume < mutedBelow ? tr("Unmute (sets volume to 20%)") : tr("Mute");
}

QString FlowWidgetVolumePanel::speakerAccessibleName(float volume)
{
    return volume < mutedBelow ? tr("Unmute, set volume to 20 percent") : tr("Mute");
}

void FlowWidgetVolumePanel::toggleVolumeViaSpeakerIcon()
{
    PlaybackEngine& engine = m_environment.engine();
    engine.setVolume(toggleTarget(engine.volume()));
}

void FlowWidgetVolumePanel::refresh()
{
    const float volume = m_environment.engine().volume();
    m_speaker->setSymbol(NowPlayingBar::speakerSymbol(volume));
    m_speaker->setToolTip(speakerToolTip(volume));
    m_speaker->setAccessibleName(speakerAccessibleName(volume));
    m_slider->setValue(volume);
}

void FlowWidgetVolumePanel::refreshTheme()
{
    const ThemeController& theme = m_environment.theme();
    const bool dark = theme.colorScheme() == ColorScheme::Dark;
    m_speaker->setColor(theme.tokens().muted);
    m_slider->setColors(theme.tokens().accent, withOpacity(theme.tokens().muted, dark ? 0.55 : 0.48));
    refresh();
    update();
}

void FlowWidgetVolumePanel::paintEvent(QPaintEvent*)
{
    const ThemeController& theme = m_environment.theme();
    const ThemeTokens& tokens = theme.tokens();
    const bool dark = theme.colorScheme() == ColorScheme::Dark;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 7, 7);
    painter.fillPath(pill, ThemeStyles::tint(Material::Regular, tokens, theme.colorScheme()));
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 20), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(pill);
    // The slider's bed: a capsule 6 taller than the slider, the 3-high track along its middle.
    const QRectF bed(m_slider->x(), (height() - kBedHeight) / 2, kSliderWidth, kBedHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tokens.border, dark ? 0.28 : 0.22));
    painter.drawRoundedRect(bed, kBedHeight / 2, kBedHeight / 2);
}

void FlowWidgetVolumePanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
    if (!m_watchingWheel) {
        qApp->installEventFilter(this);
        m_watchingWheel = true;
    }
}

void FlowWidgetVolumePanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_watchingWheel) {
        qApp->removeEventFilter(this);
        m_watchingWheel = false;
    }
}

bool FlowWidgetVolumePanel::eventFilter(QObject* watched, QEvent* event)
{
    // While the panel shows, every wheel turn in the application sets the volume and goes no further.
    if (event->type() == QEvent::Wheel && watched->isWidgetType()) {
        PlaybackEngine& engine = m_environment.engine();
        engine.setVolume(VolumeScrollWheelModifier::volumeAfter(engine.volume(), wheelSensitivity,
                                                                wheelStep(*static_cast<QWheelEvent*>(event))));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kavro
