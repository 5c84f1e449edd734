/*
 * Lays out a centred strip of three tiles, for the equalizer, the visualizer and the output
 * device, and tells the session when the pointer or an open popover is using it. The equalizer
 * tile follows a setting: turning the feature off dims the tile and closes its popover. Tile
 * clicks, the popover's own callbacks and that setting all go through setEqualizerPopoverShown,
 * which keeps the shown flag, the session's hold and the popover in step.
 */
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanel.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Equalizer/SimpleEQPopoverView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/CardOverlay.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanelSession.h"
#include "KavroApp/Settings/PlaybackOutputDevicePicker.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace kavro {

namespace {
// Read when painting and watched for changes; a missing value counts as true.
const QString kExtrasUseBlurKey = QStringLiteral("playbackBarUseBlur");
} // namespace

PlaybackExtrasTile::PlaybackExtrasTile(BrowseEnvironment& environment, const QString& objectName, const QString& title,
                                       const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), m_environment(environment), m_symbol(symbol)
{
    setObjectName(objectName);
    setText(title);
    setAccessibleName(title);
    // Reached with Tab, while a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
    pointerHandContinuousHover(this);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
}

QSize PlaybackExtrasTile::sizeHint() const { return {tileWidth, 48}; }

void PlaybackExtrasTile::setDimmed(bool dimmed)
{
    m_dimmed = dimmed;
    // Disabled, not transparent to the pointer: a hover still shows why (its tooltip), and the
    // accessibility tree reads a disabled tile with that hint as its description.
    setEnabled(!dimmed);
    // Drops a highlight left from before the tile was dimmed; under a resting pointer it would
    // otherwise stay until the pointer left.
    if (dimmed)
        m_hovered = false;
    update();
}

void PlaybackExtrasTile::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void PlaybackExtrasTile::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void PlaybackExtrasTile::paintEvent(QPaintEvent*)
{
    const ThemeTokens& tokens = m_environment.theme().tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A dimmed tile is a disabled one: its look follows the enabled state alone.
    if (!isEnabled())
        painter.setOpacity(0.35);
    if (m_hovered) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, tokens.playingRowBackground);
    }
    // Padded 3 above: the icon's 22 frame, 3 of spacing, the caption.
    const int side = 17;
    // Centring 17 in the 22 frame adds 2.5 to the padding of 3, so the icon's top is at 5.5.
    painter.drawPixmap(QPointF((width() - side) / 2.0, 3 + (22 - side) / 2.0),
                       ThemeAssets::symbolPixmap(m_symbol, side, tokens.foreground, devicePixelRatioF()));
    const QFont caption = ThemeAssets::uiFont(10, QFont::Medium);
    painter.setFont(caption);
    painter.setPen(m_hovered ? tokens.foreground : tokens.muted);
    // The caption starts at 28 and, in a 48-high tile, has 17 left above the bottom padding of 3.
    const QRectF line(0, 3 + 22 + 3, width(), height() - 28 - 3);
    // Measured with the same font that paints it, so a long translated title ends in an ellipsis
    // within the tile.
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     QFontMetricsF(caption).elidedText(text(), Qt::ElideRight, width()));
}

PlaybackExtrasPanel::PlaybackExtrasPanel(BrowseEnvironment& environment, PlaybackExtrasPanelSession& session,
                                         SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_session(session), m_settings(settings)
{
    setObjectName(QStringLiteral("playbackExtrasPanel"));
    setFixedHeight(stripHeight);
    auto* row = new QHBoxLayout(this);
    // Padded 16 at the sides, 8 above and 6 below the 48 row; the divider takes the last line.
    row->setContentsMargins(16, 8, 16, 6 + 1);
    row->setSpacing(12);
    // This stretch and the equal one after the last tile share the spare width, which keeps the
    // group centred.
    row->addStretch(1);

    m_equalizer = new PlaybackExtrasTile(environment, QStringLiteral("equalizer"), tr("Equalizer"),
                                         QStringLiteral("slider.vertical.3"), this);
    row->addWidget(m_equalizer);
    m_visualizer = new PlaybackExtrasTile(environment, QStringLiteral("visualizer"), tr("Visualizer"),
                                          QStringLiteral("waveform.circle"), this);
    m_visualizer->setToolTip(tr("Visualizer"));
    row->addWidget(m_visualizer);
    m_output = new PlaybackOutputDevicePicker(environment.engine(), PlaybackOutputDevicePicker::Presentation::barTile, this);
    m_output->setObjectName(QStringLiteral("output"));
    // The picker brings its own tile, so size and font are set by hand to line it up with the
    // other two.
    m_output->tile()->setFixedSize(PlaybackExtrasTile::tileWidth, 48);
    // The caption the other tiles draw.
    m_output->tile()->setFont(ThemeAssets::uiFont(10, QFont::Medium));
    row->addWidget(m_output);
    row->addStretch(1);

    LibraryModel& model = environment.model();
    // The setting is read again at each click and a missing value counts as off. With the feature
    // on, a second click closes what the first one opened.
    connect(m_equalizer, &QAbstractButton::clicked, this, [this] {
        if (m_settings.boolValue(ParametricEQPreferences::featureAvailableKey).value_or(false))
            setEqualizerPopoverShown(!m_isEqualizerPopoverShown);
    });
    // The lambda keeps a reference to the model, which must therefore outlive the panel. With no
    // action set, the click does nothing.
    connect(m_visualizer, &QAbstractButton::clicked, this, [&model] {
        if (model.openVisualizerWindowAction)
            model.openVisualizerWindowAction();
    });
    connect(&settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == ParametricEQPreferences::featureAvailableKey)
            refreshEqualizer();
        if (key == kExtrasUseBlurKey)
            update();
    });
    connect(&environment.theme(), &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
    // The signal above tells only of later changes, so the starting state has to be read here.
    refreshEqualizer();
}

void PlaybackExtrasPanel::refreshEqualizer()
{
    const bool feature = m_settings.boolValue(ParametricEQPreferences::featureAvailableKey).value_or(false);
    m_equalizer->setDimmed(!feature);
    // Goes through the setter so that the session's hold is released along with the popover; when
    // nothing is open, it returns at once.
    if (!feature)
        setEqualizerPopoverShown(false);
    const QString help = feature ? tr("Equalizer — adjust band gains") : tr("Enable Parametric EQ in Settings → Playback");
    // The same hint serves the pointer and the screen reader; on a dimmed tile it names the
    // setting to turn on.
    m_equalizer->setToolTip(help);
    m_equalizer->setAccessibleDescription(help);
}

void PlaybackExtrasPanel::setEqualizerPopoverShown(bool shown)
{
    // Also ends re-entry: the popover's callbacks come back here with false, and because the flag
    // changes before close() is called, such a call finds nothing left to do.
    if (shown == m_isEqualizerPopoverShown)
        return;
    m_isEqualizerPopoverShown = shown;
    // An open popover holds the strip open.
    m_session.setInteractionHeld(shown);
    if (shown) {
        // Built at the first opening and reused afterwards, so a panel whose equalizer is never
        // opened doesn't pay for it.
        if (!m_equalizerPopover) {
            m_equalizerPopover = new SimpleEQPopoverView(m_environment.model(), m_environment.engine(), m_environment.theme(),
                                                         m_settings, [this] { setEqualizerPopoverShown(false); },
                                                         110, -12, 12, this);
            // The click outside that closes it does not reach the tile again and reopen it.
            m_equalizerPopover->setAttribute(Qt::WA_NoMouseReplay);
            m_equalizerPopover->onClosed = [this] { setEqualizerPopoverShown(false); };
        }
        m_equalizerPopover->popUp(m_equalizer);
    } else if (m_equalizerPopover && m_equalizerPopover->isVisible()) {
        // Reached only while the popover is still on screen; one that has already closed itself
        // just has the flag and the hold cleared.
        m_equalizerPopover->close();
    }
}

void PlaybackExtrasPanel::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // The pointer counts only while the session is expanded; crossing the strip at other times
    // reports nothing.
    if (m_session.isExpanded())
        m_session.setPointerOverStrip(true);
}

void PlaybackExtrasPanel::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // The same condition applies on the way out, so a leave that arrives once the session is no
    // longer expanded is not passed on.
    if (m_session.isExpanded())
        m_session.setPointerOverStrip(false);
}

void PlaybackExtrasPanel::paintEvent(QPaintEvent*)
{
    const ThemeTokens& tokens = m_environment.theme().tokens();
    const bool blur = m_settings.boolValue(kExtrasUseBlurKey).value_or(true);
    QPainter painter(this);
    // Fills the bottom pixel row that the layout's extra 1 of margin keeps free. The line has full
    // border strength with blur on, or with no stored value, and 0.6 with it off.
    painter.fillRect(QRect(0, height() - 1, width(), 1), withOpacity(tokens.border, blur ? 1.0 : 0.6));
}

} // namespace kavro
