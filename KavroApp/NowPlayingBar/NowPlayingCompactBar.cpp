/*
 * Draws and drives a one-row playback bar: artwork, a middle that swaps the track text for a
 * scrubber on hover, transport buttons and volume. The engine holds the playback state; its
 * signals land in the refresh methods, which read it again, while clicks, drags and wheel steps go
 * back as engine calls. refreshTheme runs refreshTrack, which runs refreshControls and
 * refreshTime, so a wider refresh includes the narrower ones. The row is placed by hand from
 * metrics that layout() works out at each call, with a second arrangement once
 * setFlowWidgetDensity has run.
 */
#include "KavroApp/NowPlayingBar/NowPlayingCompactBar.h"

#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingBar.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarButtons.h"
#include "KavroApp/NowPlayingBar/PlainLinearTrackBar.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanelSession.h"
#include "KavroApp/NowPlayingBar/ScrollWheelModifiers.h"
#include "KavroApp/Queue/QueuePanelSession.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <cmath>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QApplication>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace kavro {

namespace {

} // namespace

// The artwork: the track's thumb (a link to its album, with the artwork menu) or the placeholder.
class CompactArtworkButton final : public QAbstractButton {
public:
    CompactArtworkButton(BrowseEnvironment& environment, QWidget* parent) : QAbstractButton(parent), m_environment(environment)
    {
        setObjectName(QStringLiteral("artwork"));
        setFocusPolicy(Qt::NoFocus);
        pointerHandContinuousHover(this);
        setToolTip(NowPlayingBar::tr("Go to album"));
        setAccessibleName(NowPlayingBar::tr("Album artwork"));
        setAccessibleDescription(NowPlayingBar::tr("Opens this track's album"));
    }
    // Created and replaced by the bar's refreshTrack and parented to the bar, not to this button.
    // The guarded pointer turns null if the thumb is deleted, and painting then falls back to the
    // placeholder.
    QPointer<TrackArtworkThumb> thumb;
    // Written by refreshTrack; it only changes how the placeholder looks, since a thumb is painted
    // first and returns.
    bool showsSample = false;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // The track is read when the menu is asked for, so the menu matches what plays now.
        // Without one the event is ignored and Qt offers it to the parent widget.
        const auto& track = m_environment.engine().currentTrack();
        if (!track)
            return event->ignore();
        popupTrackListMenu(nowPlayingArtworkContextMenu(m_environment, *track), this, event->globalPos());
        event->accept();
    }
    void paintEvent(QPaintEvent*) override
    {
        const ThemeTokens& tokens = m_environment.theme().tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With nothing to open it reads as off.
        if (!isEnabled())
            painter.setOpacity(0.4);
        // The thumb paints itself with this button's painter, so the opacity set above applies to
        // it as well.
        if (thumb) {
            thumb->paint(painter, QRectF(rect()), tokens);
            return;
        }
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 4, 4);
        if (showsSample) {
            QLinearGradient wash(0, 0, width(), height());
            wash.setColorAt(0, withOpacity(tokens.accent, 0.55));
            wash.setColorAt(0.5, tokens.accentSelectionBackground);
            wash.setColorAt(1, withOpacity(tokens.border, 0.35));
            painter.fillPath(shape, wash);
        } else {
            painter.fillPath(shape, withOpacity(tokens.border, 0.5));
        }
        // The symbol takes half the button's width but at least 8 px: a 34 px button gives 17, a
        // 12 px one gives 8. The pixmap is asked for at the screen's pixel ratio so it stays sharp
        // on dense displays.
        const int side = std::max(8, width() / 2);
        painter.drawPixmap((width() - side) / 2, (height() - side) / 2,
                           ThemeAssets::symbolPixmap(QStringLiteral("music.note"), side,
                                                     showsSample ? withOpacity(tokens.foreground, 0.85) : tokens.muted,
                                                     devicePixelRatioF()));
    }

private:
    BrowseEnvironment& m_environment;
};

// Title over artist, one line each, cut at the tail.
class CompactInfoLines final : public QWidget {
public:
    CompactInfoLines(NowPlayingCompactBar& bar, QWidget* parent) : QWidget(parent), m_bar(bar)
    {
        setObjectName(QStringLiteral("info"));
        // Mouse events pass through to what lies beneath, so the text never takes part in the
        // hover handling of the middle.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeTokens& tokens = m_bar.m_environment.theme().tokens();
        // Metrics are fetched at each paint, so a change of width class or density shows with the
        // next update() and nothing here has to be reset.
        const CompactLayoutMetrics m = m_bar.layout();
        const QFont title = ThemeAssets::uiFont(m.titleFontSize, QFont::DemiBold);
        const QFont artist = ThemeAssets::uiFont(m.artistFontSize);
        const QFontMetricsF tm(title);
        const QFontMetricsF am(artist);
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(title);
        painter.setPen(tokens.foreground);
        // The widget's row says "Nothing playing" on one line, with no artist line under it.
        if (m_bar.isFlowWidgetCompact() && !m_bar.chromeActive()) {
            painter.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             tm.elidedText(m_bar.titleText(), Qt::ElideRight, width()));
            return;
        }
        // Centres the two lines and the 1 px gap between them as one block. With a height of 34, a
        // title line of 16 and an artist line of 13, top is (34 - 16 - 1 - 13) / 2 = 2, and the
        // artist line starts at 2 + 16 + 1 = 19.
        const double top = (height() - tm.height() - 1 - am.height()) / 2;
        painter.drawText(QRectF(0, top, width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         tm.elidedText(m_bar.titleText(), Qt::ElideRight, width()));
        painter.setFont(artist);
        painter.setPen(tokens.muted);
        painter.drawText(QRectF(0, top + tm.height() + 1, width(), am.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         am.elidedText(m_bar.artistText(), Qt::ElideRight, width()));
    }

private:
    NowPlayingCompactBar& m_bar;
};

// Elapsed time, the scrubber and the duration; its labels are painted.
class CompactScrubberRow final : public QWidget {
public:
    CompactScrubberRow(NowPlayingCompactBar& bar, QWidget* parent) : QWidget(parent), m_bar(bar)
    {
        setObjectName(QStringLiteral("scrubberRow"));
        position = new PlainLinearTrackBar(this);
        position->setObjectName(QStringLiteral("position"));
        position->setAccessibilityTitle(NowPlayingBar::tr("Playback position"));
    }
    // Owned by this row through Qt's parent link; the bar keeps the same pointer as m_position and
    // attaches the callbacks to it.
    PlainLinearTrackBar* position;
    // The colour of both time labels. refreshTheme sets it before the refresh that repaints the
    // row.
    QColor color;

    // Splits the row into elapsed label, track bar and duration label. It has to run when the
    // duration text changes, not just on a resize, because the text's width decides where the
    // track bar ends; refreshTime calls it for that reason.
    void relayout()
    {
        const CompactLayoutMetrics m = m_bar.layout();
        const QFontMetricsF metrics(ThemeAssets::uiFont(m.timeFontSize));
        // The 36 px minimum keeps the bar's end still among short durations; a longer text widens
        // the label and shortens the bar.
        const double durationWidth = std::max(36.0, metrics.horizontalAdvance(m_bar.durationText()));
        m_elapsed = QRectF(0, 0, m.elapsedLabelWidth, height());
        // With a row 300 wide and a 30 px text, the label is 36 wide and starts at 300 - 2 - 36 =
        // 262, so the track bar ends 6 px before it, at 256.
        m_duration = QRectF(width() - 2 - durationWidth, 0, durationWidth, height());
        const double left = m.elapsedLabelWidth + 6;
        const double right = m_duration.left() - 6;
        position->setBarHeight(m.scrubberBarHeight);
        // The bar's width is held at zero or more, as a narrow row can put the right end before
        // the left one.
        position->setGeometry(snappedBarRect(left, (height() - 18) / 2.0, std::max(0.0, right - left), 18));
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    // The wheel over the row seeks, one seek per step; not while the volume popover owns the wheel.
    void wheelEvent(QWheelEvent* event) override
    {
        // The track is checked as well as chromeActive(), because the style preview's sample makes
        // the bar active with nothing to seek in.
        if (!m_bar.chromeActive() || m_bar.isVolumePopoverShown() || !m_bar.m_environment.engine().currentTrack())
            return event->ignore();
        event->accept();
        // The step starts from m_scrubPosition, not from the engine's time, and the result is
        // stored there before the seek, so a quick second step builds on the first. The upper
        // limit is at least 1 s, which keeps the range from being empty when the duration is 0.
        const auto next = ScrubberScrollWheelModifier::positionAfter(m_bar.m_scrubPosition, 0, std::max(m_bar.duration(), 1.0),
                                                                     ScrubberScrollWheelModifier::barSecondsPerPoint,
                                                                     wheelStep(*event));
        // No new position means this wheel event did not complete a step. It was still accepted
        // above, so it does not scroll something behind the bar.
        if (!next)
            return;
        m_bar.m_scrubPosition = *next;
        m_bar.m_environment.engine().seek(*next);
        m_bar.refreshTime();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(ThemeAssets::uiFont(m_bar.layout().timeFontSize));
        painter.setPen(color);
        // Elapsed is aligned right and duration left, so both texts sit against the ends of the
        // track bar whatever their length.
        painter.drawText(m_elapsed, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_bar.elapsedText());
        painter.drawText(m_duration, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_bar.durationText());
    }

private:
    NowPlayingCompactBar& m_bar;
    // Both label rectangles are set by relayout() and only read by paintEvent.
    QRectF m_elapsed;
    QRectF m_duration;
};

// The order matters. The panel sessions must exist before build() and the connections use
// queuePanel() and extrasPanel(), and the child widgets must exist before a signal can reach a
// refresh method, since those use the children without null checks. The closing refreshTheme()
// fills in colours, track, controls and time for the first time.
NowPlayingCompactBar::NowPlayingCompactBar(BrowseEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("NowPlayingCompactBar"));
    // The bar makes a session of its own only where the environment brings none, so the panel
    // buttons have one to toggle either way.
    if (!environment.queuePanel)
        m_ownQueuePanel = std::make_unique<QueuePanelSession>(Scheduler::main());
    if (!environment.playbackExtrasPanel)
        m_ownExtrasPanel = std::make_unique<PlaybackExtrasPanelSession>();
    build();
    PlaybackEngine& engine = environment.engine();
    m_scrubPosition = engine.currentTimeSeconds();
    connect(&engine, &PlaybackEngine::currentTrackChanged, this, &NowPlayingCompactBar::refreshTrack);
    // Engine time moves the scrub position only while no drag is going on; otherwise playback
    // would pull the handle from under the pointer. With the preview sample shown, engine time is
    // ignored altogether, so the sample's elapsed time stays put.
    connect(&engine, &PlaybackEngine::currentTimeSecondsChanged, this, [this] {
        if (showsStylePreviewSample())
            return;
        if (!m_isScrubbing)
            m_scrubPosition = m_environment.engine().currentTimeSeconds();
        refreshTime();
    });
    connect(&engine, &PlaybackEngine::durationSecondsChanged, this, &NowPlayingCompactBar::refreshTime);
    // The braces deduce a single pointer type, so only signals with the same signature can join
    // this list.
    for (auto signal : {&PlaybackEngine::isPlayingChanged, &PlaybackEngine::shuffleEnabledChanged,
                        &PlaybackEngine::repeatModeChanged, &PlaybackEngine::queueChanged})
        connect(&engine, signal, this, &NowPlayingCompactBar::refreshControls);
    connect(&engine, &PlaybackEngine::volumeChanged, this, &NowPlayingCompactBar::refreshControls);
    connect(&queuePanel(), &QueuePanelSession::changed, this, &NowPlayingCompactBar::refreshControls);
    connect(&extrasPanel(), &PlaybackExtrasPanelSession::changed, this, &NowPlayingCompactBar::refreshControls);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, &NowPlayingCompactBar::refreshTheme);
    setFixedHeight(preferredHeight());
    refreshTheme();
}

NowPlayingCompactBar::~NowPlayingCompactBar()
{
    // The popover is a top-level window without a parent, so Qt would not delete it along with the
    // bar. Before its first opening the pointer is null and the delete does nothing.
    delete m_popover.data();
}

// Chooses at each call between the environment's session and the bar's own. The own one was made
// only if the environment had none at construction, so the environment's pointer has to stay set
// or unset as it was then. The same holds for extrasPanel().
QueuePanelSession& NowPlayingCompactBar::queuePanel() const
{
    return m_environment.queuePanel ? *m_environment.queuePanel : *m_ownQueuePanel;
}

PlaybackExtrasPanelSession& NowPlayingCompactBar::extrasPanel() const
{
    return m_environment.playbackExtrasPanel ? *m_environment.playbackExtrasPanel : *m_ownExtrasPanel;
}

void NowPlayingCompactBar::build()
{
    PlaybackEngine& engine = m_environment.engine();
    m_artwork = new CompactArtworkButton(m_environment, this);
    connect(m_artwork, &QAbstractButton::clicked, this, [this] {
        // The track is looked up at the click, so the handler needs no renewal when the track
        // changes.
        const auto& track = m_environment.engine().currentTrack();
        if (!track)
            return;
        LibraryModel& model = m_environment.model();
        const AlbumSummary album = model.browseAlignedArtworkAlbum(*track);
        model.openAlbumDetail(ArtworkKey::from(album));
    });

    m_middle = new QWidget(this);
    m_middle->setObjectName(QStringLiteral("middle"));
    m_middle->setAttribute(Qt::WA_Hover);
    // Enter and Leave of the middle arrive in eventFilter, which starts the cross-fade.
    m_middle->installEventFilter(this);
    m_info = new CompactInfoLines(*this, m_middle);
    // Created after the text, so it is stacked above it. An opacity of 0 does not hide a widget
    // from Qt, so the scrubber gets the mouse and the wheel even while it cannot be seen.
    auto* scrubber = new CompactScrubberRow(*this, m_middle);
    m_scrubber = scrubber;
    m_position = scrubber->position;
    // A drag sends nothing to the engine until it ends. The flag is cleared before the seek, so
    // time changes that follow it update the scrub position again.
    m_position->onEditingChanged = [this](bool editing) {
        m_isScrubbing = editing;
        if (!editing && m_environment.engine().currentTrack())
            m_environment.engine().seek(m_scrubPosition); // one seek, at the release
        refreshTime();
    };
    // During a drag this stores the candidate position and redraws the elapsed label from it; the
    // release handler above seeks to the last value stored here.
    m_position->onValueChanged = [this](double value) {
        m_scrubPosition = value;
        refreshTime();
    };
    // Both layers stay laid out; the hover cross-fades their opacity over 0.18 s.
    m_infoOpacity = new QGraphicsOpacityEffect(m_info);
    m_info->setGraphicsEffect(m_infoOpacity);
    m_scrubberOpacity = new QGraphicsOpacityEffect(m_scrubber);
    m_scrubberOpacity->setOpacity(0);
    m_scrubber->setGraphicsEffect(m_scrubberOpacity);
    m_crossFade = new QVariantAnimation(this);
    m_crossFade->setDuration(180);
    m_crossFade->setEasingCurve(QEasingCurve::InOutQuad);
    // One animated value drives both layers: at 0.25 the scrubber has opacity 0.25 and the text
    // 0.75. The text's effect is checked because setFlowWidgetDensity removes it.
    connect(m_crossFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double scrub = value.toDouble();
        m_scrubberOpacity->setOpacity(scrub);
        if (m_infoOpacity)
            m_infoOpacity->setOpacity(1 - scrub);
    });

    // Makes a symbol button and ties its click to the action. The actions below that capture the
    // engine refer to the engine object itself, not to this function's local name, so it must live
    // as long as the buttons can be clicked.
    auto button = [this](const QString& name, const QString& symbol, auto action) {
        auto* b = new BarSymbolButton(name, 11, QSize(11, 11), this);
        b->setSymbol(symbol);
        connect(b, &QAbstractButton::clicked, this, action);
        return b;
    };
    m_shuffle = button(QStringLiteral("shuffle"), QStringLiteral("shuffle"), [&engine] { engine.toggleShuffle(); });
    m_previous = button(QStringLiteral("previous"), QStringLiteral("backward.fill"), [&engine] { engine.skipToPrevious(); });
    m_playPause = button(QStringLiteral("playPause"), QStringLiteral("play.fill"), [&engine] { engine.togglePlayPause(); });
    m_next = button(QStringLiteral("next"), QStringLiteral("forward.fill"), [&engine] { engine.advanceToNext(); });
    m_repeat = button(QStringLiteral("repeat"), QStringLiteral("repeat"), [&engine] { engine.cycleRepeatMode(); });
    m_queue = button(QStringLiteral("queue"), QStringLiteral("text.line.first.and.arrowtriangle.forward"),
                     [this] { queuePanel().setExpanded(!queuePanel().isExpanded(), true); });
    m_options = button(QStringLiteral("playbackOptions"), QStringLiteral("ellipsis.circle"),
                       [this] { extrasPanel().setExpanded(!extrasPanel().isExpanded(), true); });
    transportButtons().prepare();
    for (BarSymbolButton* b : {m_previous, m_playPause, m_next, m_options})
        pointerHandContinuousHover(b);
    // The density is tested at the click, not here, because setFlowWidgetDensity runs after the
    // button has been built.
    m_volume = button(QStringLiteral("volume"), QStringLiteral("speaker.wave.2.fill"), [this] {
        if (m_flowWidget)
            toggleFlowWidgetVolume();
        else
            setVolumePopoverShown(!isVolumePopoverShown());
    });
    // Tab can reach the button, but a click leaves the keyboard focus where it was.
    m_volume->setFocusPolicy(Qt::TabFocus);
    m_volume->setAccessibleName(tr("Volume"));
}

BarTransportButtons NowPlayingCompactBar::transportButtons() const
{
    return {m_shuffle, m_previous, m_playPause, m_next, m_repeat, m_queue, m_options};
}

// Switches the bar to the widget arrangement; no method here switches it back. The density is
// stored first because layout(), preferredHeight() and layoutRow() choose their branch by it.
void NowPlayingCompactBar::setFlowWidgetDensity(FlowWidgetDensity density)
{
    m_flowWidget = std::move(density);
    m_queue->hide();
    m_options->hide();
    setHoveringMiddle(false);
    // No hover scrubber here, so no cross-fade: the information draws without an effect of its own
    // (the widget fades the whole row with one, and effects inside effects draw nothing).
    m_crossFade->stop();
    // Qt deletes the effect when it is replaced, so the pointer is cleared right after for the
    // cross-fade handler's check.
    m_info->setGraphicsEffect(nullptr);
    m_infoOpacity = nullptr;
    setFixedHeight(preferredHeight());
    setFixedWidth(int(std::lround(flowWidgetBarWidth(m_flowWidget->expandedBarWidth))));
    layoutRow();
}

// Limits the width to 240 through 480 and takes 480 when none is given: 200 becomes 240, 300 stays
// and 600 becomes 480.
double NowPlayingCompactBar::flowWidgetBarWidth(std::optional<double> expandedBarWidth)
{
    return std::clamp(expandedBarWidth.value_or(480.0), 240.0, 480.0);
}

// Reads the order back from the widgets' x positions, so it reflects the last layout. With a
// trailing cluster it runs artwork, middle, shuffle, previous, playPause, next, repeat, volume;
// with a leading one volume comes first, and artwork and middle follow repeat.
QStringList NowPlayingCompactBar::flowWidgetOrder() const
{
    QList<QWidget*> row{m_artwork, m_middle, m_volume, m_shuffle, m_previous, m_playPause, m_next, m_repeat};
    std::sort(row.begin(), row.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    QStringList names;
    for (QWidget* w : row)
        names.append(w->objectName());
    return names;
}

// Uses the density's own volume panel if it supplies a callback, otherwise the popover. Call it
// only with a density set, as m_flowWidget is used unchecked.
void NowPlayingCompactBar::toggleFlowWidgetVolume()
{
    if (m_flowWidget->toggleVolumePanel)
        m_flowWidget->toggleVolumePanel();
    else
        setVolumePopoverShown(!isVolumePopoverShown());
}

// A given width replaces the bar's own as the basis for the metrics. The height is then fixed
// here, and resizeEvent leaves it alone; passing no value returns to the bar's own width.
void NowPlayingCompactBar::setViewportWidth(std::optional<double> width)
{
    m_viewportWidth = width;
    setFixedHeight(preferredHeight());
    layoutRow();
}

double NowPlayingCompactBar::responsiveWidth() const { return m_viewportWidth.value_or(width()); }
CompactLayoutMetrics NowPlayingCompactBar::layout() const
{
    return m_flowWidget ? CompactLayoutMetrics::flowWidget() : CompactLayoutMetrics::forWidth(responsiveWidth());
}
double NowPlayingCompactBar::effectiveMaxWidth() const { return CompactLayoutMetrics::maxWidth(responsiveWidth()); }
double NowPlayingCompactBar::cornerRadius() const { return m_flowWidget ? 14.0 : layout().cornerRadius(); }

int NowPlayingCompactBar::preferredHeight() const
{
    const CompactLayoutMetrics m = layout();
    // The tallest of the three controls sets the height, rounded up so that a fractional size is
    // not clipped. With a padding of 6 and controls of 34, 30 and 28, it is 12 + 34 = 46.
    return int(std::ceil(2 * m.verticalPadding + std::max({m.artworkSize, m.playPauseHitSize, m.volumeButtonHeight})));
}

QSize NowPlayingCompactBar::sizeHint() const
{
    if (m_flowWidget)
        return {int(std::lround(flowWidgetBarWidth(m_flowWidget->expandedBarWidth))), preferredHeight()};
    return {int(effectiveMaxWidth()), preferredHeight()};
}

// A real track always wins over the sample, even in preview mode.
bool NowPlayingCompactBar::showsStylePreviewSample() const
{
    return m_isStylePreview && !m_environment.engine().currentTrack();
}

bool NowPlayingCompactBar::chromeActive() const
{
    return m_environment.engine().currentTrack().has_value() || showsStylePreviewSample();
}

void NowPlayingCompactBar::setStylePreview(bool isStylePreview)
{
    if (isStylePreview == m_isStylePreview)
        return;
    m_isStylePreview = isStylePreview;
    // Set here because the refreshTrack() below resets the position only when the track id
    // changes, and switching the preview does not change it. The new flag must already be stored,
    // as showsStylePreviewSample() reads it.
    m_scrubPosition = showsStylePreviewSample() ? NowPlayingBar::previewSampleElapsed : m_environment.engine().currentTimeSeconds();
    refreshTrack();
}

double NowPlayingCompactBar::duration() const
{
    return showsStylePreviewSample() ? NowPlayingBar::previewSampleDuration : m_environment.engine().scrubDurationSeconds();
}

QString NowPlayingCompactBar::titleText() const
{
    const auto& track = m_environment.engine().currentTrack();
    return track ? track->title : showsStylePreviewSample() ? NowPlayingBar::tr("Sample Track") : NowPlayingBar::tr("Nothing playing");
}

QString NowPlayingCompactBar::artistText() const
{
    const auto& track = m_environment.engine().currentTrack();
    // The single space leaves the artist line blank. The title does not move, as the lines are
    // placed by font height and not by their text.
    return track ? track->artist : showsStylePreviewSample() ? NowPlayingBar::tr("Sample Artist") : QStringLiteral(" ");
}

QString NowPlayingCompactBar::elapsedText() const
{
    // During a drag or with the sample, the label follows the stored scrub position; otherwise it
    // follows the engine.
    const double time = showsStylePreviewSample() || m_isScrubbing ? m_scrubPosition : m_environment.engine().currentTimeSeconds();
    // Zero is written out as 0:00 only with a track or the sample present; with nothing playing,
    // the shared formatter decides how it looks.
    return time == 0 && chromeActive() ? QStringLiteral("0:00") : TrackListHelpers::format(time);
}

QString NowPlayingCompactBar::durationText() const { return TrackListHelpers::format(duration()); }

QAbstractButton* NowPlayingCompactBar::artworkButton() const { return m_artwork; }
QAbstractButton* NowPlayingCompactBar::playPauseButton() const { return m_playPause; }
QAbstractButton* NowPlayingCompactBar::volumeButton() const { return m_volume; }

void NowPlayingCompactBar::setHoveringMiddle(bool hovering)
{
    // Once the popover has been opened, this object filters both the middle and the whole
    // application, so one Enter or Leave can arrive twice. This check keeps the second from
    // restarting the fade.
    if (hovering == m_hoveringMiddle)
        return;
    m_hoveringMiddle = hovering;
    m_crossFade->stop();
    // The fade starts from the opacity reached so far, so leaving halfway through does not jump:
    // from 0.4 it runs back to 0, again over the full 180 ms.
    m_crossFade->setStartValue(m_scrubberOpacity->opacity());
    m_crossFade->setEndValue(hovering ? 1.0 : 0.0);
    m_crossFade->start();
}

bool NowPlayingCompactBar::eventFilter(QObject* watched, QEvent* event)
{
    // While the volume popover shows, the wheel anywhere in the application sets the volume.
    if (event->type() == QEvent::Wheel && isVolumePopoverShown()) {
        // The wheel event is consumed, so the widget under the pointer, the scrubber row included,
        // does not act on it too.
        PlaybackEngine& engine = m_environment.engine();
        engine.setVolume(VolumeScrollWheelModifier::volumeAfter(engine.volume(), VolumeScrollWheelModifier::barSensitivity,
                                                                wheelStep(*static_cast<QWheelEvent*>(event))));
        return true;
    }
    if (watched == m_middle && !m_flowWidget) {
        if (event->type() == QEvent::Enter)
            setHoveringMiddle(true);
        else if (event->type() == QEvent::Leave)
            setHoveringMiddle(false);
    }
    return QWidget::eventFilter(watched, event);
}

// Asks the window itself instead of keeping a flag, because the popup can close on an outside
// click without setVolumePopoverShown(false) being called.
bool NowPlayingCompactBar::isVolumePopoverShown() const { return m_popover && m_popover->isVisible(); }

void NowPlayingCompactBar::setVolumePopoverShown(bool shown)
{
    if (shown == isVolumePopoverShown())
        return;
    if (!shown) {
        m_popover->hide();
        return;
    }
    // The filter stays for the bar's life once installed; it acts only while the popover shows.
    if (!m_popover) {
        // A small popup above the volume button; a click outside closes it as any popup.
        auto* popover = new QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        popover->setObjectName(QStringLiteral("compactVolumePopover"));
        popover->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(popover);
        row->setContentsMargins(12, 10, 12, 10);
        m_popoverVolume = new PlainLinearTrackBar(popover);
        m_popoverVolume->setObjectName(QStringLiteral("volume"));
        m_popoverVolume->setRange(0, 1);
        m_popoverVolume->setBarHeight(3);
        m_popoverVolume->setFixedSize(80, 18);
        m_popoverVolume->setAccessibilityTitle(tr("Volume"));
        m_popoverVolume->onValueChanged = [this](double value) { m_environment.engine().setVolume(float(value)); };
        row->addWidget(m_popoverVolume);
        m_popover = popover;
        // The refresh colours the new track bar; earlier theme refreshes skipped it because it did
        // not exist.
        refreshTheme();
    }
    // The volume may have changed since the last opening, and the size must be settled before the
    // move, which uses it. For a button 28 wide at global (900, 700) and a popover of 104 by 38,
    // the anchor is x 914 and the popover goes to (862, 656), centred with a 6 px gap.
    m_popoverVolume->setValue(m_environment.engine().volume());
    m_popover->adjustSize();
    const QPoint anchor = m_volume->mapToGlobal(QPoint(m_volume->width() / 2, 0));
    m_popover->move(anchor.x() - m_popover->width() / 2, anchor.y() - m_popover->height() - 6);
    m_popover->show();
    // Installing the same filter again on a later opening does not add a second copy; Qt keeps one
    // entry per filter object.
    qApp->installEventFilter(this);
}

void NowPlayingCompactBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The metrics depend on the width, so a new width can need a new height. The resize this may
    // cause ends there, because preferredHeight() does not depend on the height.
    if (!m_viewportWidth)
        setFixedHeight(preferredHeight());
    layoutRow();
}

// Places artwork from the left and volume and transport from the right, then gives the middle the
// rest. It sets absolute geometry, so it must run again after a change of width, height or
// metrics; there is no Qt layout to do it.
void NowPlayingCompactBar::layoutRow()
{
    if (m_flowWidget)
        return layoutFlowWidgetRow();
    const CompactLayoutMetrics m = layout();
    const double h = height();
    const double mid = h / 2;
    double x = m.artworkLeadingPadding;
    m_artwork->setGeometry(snappedBarRect(x, mid - m.artworkSize / 2, m.artworkSize, m.artworkSize));
    x += m.artworkSize + m.artworkTrailingPadding;

    // From the trailing edge: the volume button, then the transport cluster.
    double right = width() - m.volumeEdgePadding;
    m_volume->setIconSide(int(std::lround(m.volumeIconSize)));
    m_volume->setGeometry(snappedBarRect(right - m.volumeButtonWidth, mid - m.volumeButtonHeight / 2, m.volumeButtonWidth, m.volumeButtonHeight));
    right -= m.volumeButtonWidth + m.transportHorizontalPadding;
    const double secondary = m.secondaryIconSize;
    const double cluster = 5 * secondary + 2 * m.skipButtonHitSize + m.playPauseHitSize + 2 * m.skipGroupSpacing + 4 * m.transportSpacing;
    double cx = right - cluster;
    // Places a square button at cx, centred vertically, and moves cx past it. The gaps are added
    // between the calls, so their order is the order on screen.
    const auto place = [&](BarSymbolButton* b, double side, double icon) {
        b->setIconSide(int(std::lround(icon)));
        b->setGeometry(snappedBarRect(cx, mid - side / 2, side, side));
        cx += side;
    };
    place(m_shuffle, secondary, secondary);
    cx += m.transportSpacing;
    place(m_previous, m.skipButtonHitSize, m.skipIconSize);
    cx += m.skipGroupSpacing;
    place(m_playPause, m.playPauseHitSize, m.playPauseIconSize);
    cx += m.skipGroupSpacing;
    place(m_next, m.skipButtonHitSize, m.skipIconSize);
    cx += m.transportSpacing;
    place(m_repeat, secondary, secondary);
    cx += m.transportSpacing;
    place(m_queue, secondary, secondary);
    cx += m.transportSpacing;
    place(m_options, secondary, secondary);

    // The middle takes what is left, padded at its sides.
    const double middleLeft = x + m.infoHorizontalPadding;
    const double middleRight = right - cluster - m.transportHorizontalPadding - m.infoHorizontalPadding;
    // On a bar too narrow for everything the middle shrinks to zero width, not below it.
    m_middle->setGeometry(snappedBarRect(middleLeft, m.verticalPadding, std::max(0.0, middleRight - middleLeft), h - 2 * m.verticalPadding));
    m_info->setGeometry(m_middle->rect());
    m_scrubber->setGeometry(m_middle->rect());
    // Called directly because Qt sends no resize event when the geometry is unchanged, while the
    // font size or bar height may still differ.
    static_cast<CompactScrubberRow*>(m_scrubber)->relayout();
    update();
}

// 4 | artwork, 4 | information | 4 cluster 4+5, or mirrored: 4 | 4+5 cluster 4 | artwork, 4 | information | 4.
// The cluster is shuffle, previous, play/pause, next and repeat with the volume button at its outer end.
void NowPlayingCompactBar::layoutFlowWidgetRow()
{
    const CompactLayoutMetrics m = layout();
    const bool leading = m_flowWidget->leadingAnchor;
    const double h = height();
    const double mid = h / 2;
    const double secondary = m.secondaryIconSize;
    const double content = 2 * secondary + 2 * m.skipButtonHitSize + m.playPauseHitSize + 2 * m.skipGroupSpacing
                           + 3 * m.transportSpacing + m.volumeButtonWidth;
    const double cluster = 2 * m.transportHorizontalPadding + m.volumeEdgePadding + content;
    const double artwork = m.artworkSize + 4;
    const double inner = width() - 8;
    // The information takes what is left inside the 4 px margins. For a bar of 480, a cluster of
    // 200 and artwork of 24, inner is 472 and info is 472 - 200 - 28 = 244. A trailing cluster
    // then starts at 4 + 28 + 244 = 276 and ends at 476; a leading one puts the artwork at 204 and
    // the information at 232.
    const double info = std::max(0.0, inner - cluster - artwork);
    const double clusterLeft = leading ? 4 : 4 + artwork + info;
    const double artworkLeft = leading ? 4 + cluster : 4;

    m_artwork->setGeometry(snappedBarRect(artworkLeft, mid - m.artworkSize / 2, m.artworkSize, m.artworkSize));
    m_middle->setGeometry(snappedBarRect(artworkLeft + artwork, m.verticalPadding, info, h - 2 * m.verticalPadding));
    m_info->setGeometry(m_middle->rect());
    m_scrubber->setGeometry(m_middle->rect());
    // Hidden outright, not just faded, so it takes no wheel or mouse input in this arrangement.
    m_scrubber->hide();

    // The cluster's width includes the volume edge padding once. It belongs beside the volume
    // button, so it is skipped here only when that button comes first; otherwise it stays free at
    // the right end.
    double cx = clusterLeft + m.transportHorizontalPadding + (leading ? m.volumeEdgePadding : 0);
    // Width and height are separate here because the volume button need not be square; cx moves on
    // by the width.
    const auto place = [&](BarSymbolButton* b, double w, double side, double icon) {
        b->setIconSide(int(std::lround(icon)));
        b->setGeometry(snappedBarRect(cx, mid - side / 2, w, side));
        cx += w;
    };
    const auto volume = [&] {
        place(m_volume, m.volumeButtonWidth, m.volumeButtonHeight, m.volumeIconSize);
        cx += m.transportSpacing;
    };
    if (leading)
        volume();
    place(m_shuffle, secondary, secondary, secondary);
    cx += m.transportSpacing;
    place(m_previous, m.skipButtonHitSize, m.skipButtonHitSize, m.skipIconSize);
    cx += m.skipGroupSpacing;
    place(m_playPause, m.playPauseHitSize, m.playPauseHitSize, m.playPauseIconSize);
    cx += m.skipGroupSpacing;
    place(m_next, m.skipButtonHitSize, m.skipButtonHitSize, m.skipIconSize);
    cx += m.transportSpacing;
    place(m_repeat, secondary, secondary, secondary);
    if (!leading) {
        cx += m.transportSpacing;
        place(m_volume, m.volumeButtonWidth, m.volumeButtonHeight, m.volumeIconSize);
    }
    update();
}

void NowPlayingCompactBar::refreshTrack()
{
    PlaybackEngine& engine = m_environment.engine();
    const auto& track = engine.currentTrack();
    const std::optional<qint64> trackId = track ? std::optional(track->id) : std::nullopt;
    // The thumb is rebuilt only for a different track id, so theme and preview refreshes keep the
    // artwork already shown. Losing the track counts as a change too and leaves the placeholder.
    if (trackId != m_trackId) {
        m_trackId = trackId;
        m_scrubPosition = showsStylePreviewSample() ? NowPlayingBar::previewSampleElapsed : engine.currentTimeSeconds();
        // A drag begun on the previous track no longer holds the displayed time, which follows the
        // engine again.
        m_isScrubbing = false;
        if (m_artwork->thumb) {
            // The old thumb is told to disappear at once, while its deletion waits for the event
            // loop, so it is not destroyed inside a signal it may be part of.
            m_artwork->thumb->disappear();
            m_artwork->thumb->deleteLater();
        }
        m_artwork->thumb = nullptr;
        if (track) {
            TrackArtworkThumb::Inputs inputs;
            inputs.track = *track;
            inputs.cornerRadius = 4;
            inputs.displayTier = AlbumArtworkDisplayTier::fullOnly;
            inputs.displaySize = m_flowWidget ? 24 : 34;
            auto* thumb = new TrackArtworkThumb(m_environment.artworkLoader(), m_environment.chromeArtwork(), inputs, this);
            // The thumb is not a visible child of the button, so its changes have to trigger the
            // button's repaint.
            connect(thumb, &TrackArtworkThumb::changed, m_artwork, qOverload<>(&QWidget::update));
            thumb->appear();
            m_artwork->thumb = thumb;
        }
    }
    m_artwork->showsSample = showsStylePreviewSample();
    m_artwork->setEnabled(track.has_value());
    m_artwork->update();
    m_info->update();
    refreshControls();
    refreshTime();
}

void NowPlayingCompactBar::refreshTime()
{
    // The range is at least 1 s long, so an unknown or zero duration still gives the track bar a
    // valid scale. It is set before the value, which is meant for the new range.
    m_position->setRange(0, std::max(duration(), 1.0));
    m_position->setValue(showsStylePreviewSample() || m_isScrubbing ? m_scrubPosition : m_environment.engine().currentTimeSeconds());
    m_position->setEnabled(chromeActive());
    static_cast<CompactScrubberRow*>(m_scrubber)->relayout();
}

void NowPlayingCompactBar::refreshControls()
{
    const PlaybackEngine& engine = m_environment.engine();
    const ThemeTokens& tokens = m_environment.theme().tokens();
    const bool active = chromeActive();
    const QColor transport = active ? tokens.foreground : tokens.muted;
    m_shuffle->setColor(engine.shuffleEnabled() ? tokens.accent : tokens.muted);
    m_previous->setColor(transport);
    m_playPause->setColor(transport);
    // The sample shows the pause symbol, so the preview looks like a bar in the middle of
    // playback.
    m_playPause->setSymbol(engine.isPlaying() || showsStylePreviewSample() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_next->setColor(transport);
    m_repeat->setSymbol(engine.repeatMode() == RepeatMode::one ? QStringLiteral("repeat.1") : QStringLiteral("repeat"));
    m_repeat->setColor(engine.repeatMode() != RepeatMode::off ? tokens.accent : tokens.muted);
    // The queue symbol is at 0.4 without a track, at 0.72 with fewer than two queue entries and at
    // full strength from two on. An open queue panel overrides this with the accent colour.
    const double queueOpacity = !active ? 0.4 : engine.queue().size() < 2 ? 0.72 : 1.0;
    m_queue->setColor(queuePanel().isExpanded() ? tokens.accent : withOpacity(tokens.foreground, queueOpacity));
    m_options->setColor(extrasPanel().isExpanded() ? tokens.accent : tokens.muted);
    transportButtons().refresh(engine, active, queuePanel().isExpanded(), extrasPanel().isExpanded());
    m_volume->setSymbol(NowPlayingBar::speakerSymbol(engine.volume()));
    m_volume->setColor(tokens.muted);
    // The popover's track bar exists only after the first opening; from then on it follows volume
    // changes made elsewhere, such as by the wheel.
    if (m_popoverVolume)
        m_popoverVolume->setValue(engine.volume());
}

void NowPlayingCompactBar::refreshTheme()
{
    const ThemeTokens& tokens = m_environment.theme().tokens();
    m_position->setColors(tokens.accent, withOpacity(tokens.border, 0.35));
    static_cast<CompactScrubberRow*>(m_scrubber)->color = tokens.muted;
    if (m_popoverVolume)
        m_popoverVolume->setColors(tokens.accent, withOpacity(tokens.border, 0.35));
    // Needed after the colours because the buttons hold theirs as set values, which
    // refreshControls has to hand out again from the new tokens.
    refreshTrack();
    update();
}

void NowPlayingCompactBar::paintEvent(QPaintEvent*)
{
    const ThemeTokens& tokens = m_environment.theme().tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The radius is capped at half the height, where the ends become half circles: a bar 40 high
    // never gets more than 20.
    const double radius = std::min(cornerRadius(), height() / 2.0);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the border inside the
    // widget and on whole pixels.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(tokens.border, 0.8), 1));
    painter.setBrush(tokens.surface);
    painter.drawRoundedRect(shape, radius, radius);
}

} // namespace kavro
