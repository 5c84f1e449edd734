/*
 * Draws and runs the standard playback bar, docked or floating. Engine signals lead to refresh
 * methods that read the engine and push texts, colours and values into the child widgets; clicks,
 * drags and wheel turns go the other way, as calls on the engine. Both sides write
 * m_scrubPosition, which follows the engine except during a drag or in the style preview.
 * resizeEvent stores the usable width, and layoutBand then places the children by hand, with no Qt
 * layout. Small helper widgets paint the texts and the artwork and hold a reference back to the
 * bar where they need it.
 */
#include "KavroApp/NowPlayingBar/NowPlayingBar.h"

#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarButtons.h"
#include "KavroApp/NowPlayingBar/NowPlayingBeatTempoReadout.h"
#include "KavroApp/NowPlayingBar/NowPlayingFormatReadout.h"
#include "KavroApp/NowPlayingBar/PlainLinearTrackBar.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanelSession.h"
#include "KavroApp/NowPlayingBar/ScrollWheelModifiers.h"
#include "KavroApp/Queue/QueuePanelSession.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/TrackList/TrackContextMenu.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <cmath>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QContextMenuEvent>
#include <QPainterPath>
#include <QResizeEvent>
#include <QWheelEvent>

namespace kavro {

namespace {

constexpr double kLeadingIndent = 12; // the docked bar's leading padding
// Taken off on both sides, this makes the 32 that BarLayoutMetrics::forWidth subtracts from the
// width.
constexpr double kPadH = 16;
constexpr double kPadV = 10;
// 50 plus the 14 of kSeekHeight ends at 64, level with the bottom of the artwork.
constexpr double kSeekTop = 50;
constexpr double kSeekHeight = 14;
constexpr double kSpeakerWidth = 14;
constexpr double kVolumeSpacing = 6;

} // namespace

// A transparent hit area over one text line of the details column: clicks, tooltip, cursor and
// accessibility; the column draws the text so it can fade it.
class BarTextLink final : public QAbstractButton {
public:
    BarTextLink(const QString& name, QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(name);
        // Reached by Tab only: a click leaves the keyboard focus where it was.
        setFocusPolicy(Qt::TabFocus);
        pointerHandContinuousHover(this);
    }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an empty one is needed to draw nothing.
    void paintEvent(QPaintEvent*) override {}
    void keyPressEvent(QKeyEvent* event) override
    {
        // Keys the helper doesn't take go to the base class, which presses the button on Space.
        if (!clickOnReturnKey(*this, event))
            QAbstractButton::keyPressEvent(event);
    }
};

// Title over artist, each at its natural width, cut at the column's edge and faded over its last 28.
class BarDetailsColumn final : public QWidget {
public:
    explicit BarDetailsColumn(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("details"));
        title = new BarTextLink(QStringLiteral("title"), this);
        artist = new BarTextLink(QStringLiteral("artist"), this);
        title->setToolTip(tr("Go to album"));
        artist->setToolTip(tr("Go to artist"));
    }

    // Fonts are set before placeLinks, which takes the line heights from them. The texts also
    // become the links' accessible names, since the links themselves draw nothing.
    void setContent(const QString& titleText, const QString& artistText, const QColor& titleColor, const QColor& artistColor,
                    double titleSize, double artistSize)
    {
        m_title = titleText;
        m_artist = artistText;
        m_titleColor = titleColor;
        m_artistColor = artistColor;
        m_titleFont = ThemeAssets::uiFont(titleSize, QFont::Bold);
        m_artistFont = ThemeAssets::uiFont(artistSize);
        title->setAccessibleName(titleText);
        artist->setAccessibleName(artistText);
        placeLinks();
        update();
    }

    BarTextLink* title;
    BarTextLink* artist;

protected:
    void resizeEvent(QResizeEvent*) override { placeLinks(); }

    void paintEvent(QPaintEvent*) override
    {
        const qreal dpr = devicePixelRatioF();
        // The text goes to a transparent layer first. The fade erases pixels, and done straight on
        // the widget it would eat into the background too. The layer is sized in device pixels, so
        // text stays sharp on scaled screens.
        QImage layer(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        {
            // Scoped so that this painter ends before the layer is drawn below.
            QPainter painter(&layer);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(m_titleFont);
            painter.setPen(m_titleColor);
            painter.drawText(title->geometry(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
            painter.setFont(m_artistFont);
            painter.setPen(m_artistColor);
            painter.drawText(artist->geometry(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_artist);
            // The fade: keep the layer where the mask is opaque.
            const double w = width();
            // A 200 wide column is opaque up to 172 and clear at 200. Only that strip is filled,
            // so the text left of it isn't touched; a column narrower than 28 fades from its left
            // edge.
            QLinearGradient mask(std::max(0.0, w - BarLayoutRules::fadeWidth), 0, w, 0);
            mask.setColorAt(0, Qt::black);
            mask.setColorAt(1, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.fillRect(QRectF(std::max(0.0, w - BarLayoutRules::fadeWidth), 0, w, height()), mask);
        }
        QPainter(this).drawImage(0, 0, layer);
    }

private:
    void placeLinks()
    {
        // Centres both lines and the 2 between them. In a height of 48 with lines of 18 and 16 the
        // title starts at (48 - 36) / 2 = 6 and the artist at 26. Links span the full column, so
        // the space after a short name is clickable too.
        const int titleHeight = QFontMetrics(m_titleFont).height();
        const int artistHeight = QFontMetrics(m_artistFont).height();
        const int top = (height() - titleHeight - 2 - artistHeight) / 2;
        title->setGeometry(0, top, width(), titleHeight);
        artist->setGeometry(0, top + titleHeight + 2, width(), artistHeight);
    }

    QString m_title;
    QString m_artist;
    QColor m_titleColor;
    QColor m_artistColor;
    QFont m_titleFont = ThemeAssets::uiFont(15, QFont::Bold);
    QFont m_artistFont = ThemeAssets::uiFont(13);
};

// Elapsed time, the position bar and the duration; the wheel over any of it seeks.
class BarScrubberRow final : public QWidget {
public:
    BarScrubberRow(NowPlayingBar& bar, QWidget* parent) : QWidget(parent), m_bar(bar)
    {
        setObjectName(QStringLiteral("scrubberRow"));
        position = new PlainLinearTrackBar(this);
        position->setObjectName(QStringLiteral("position"));
        position->setBarHeight(4);
        position->setAccessibilityTitle(tr("Playback position"));
    }

    void setMetrics(double timeLabelWidth, double spacing)
    {
        m_timeLabelWidth = timeLabelWidth;
        m_spacing = spacing;
        relayout();
    }

    // Only the labels' rectangles repaint on a time tick.
    void setTexts(const QString& elapsed, const QString& duration)
    {
        // The bar's right end depends on the width of the duration text, so a new duration needs a
        // relayout and a full repaint; a new elapsed text stays within its fixed label.
        const bool durationChanged = duration != m_duration;
        if (elapsed != m_elapsed) {
            m_elapsed = elapsed;
            update(m_elapsedRect);
        }
        if (durationChanged) {
            m_duration = duration;
            relayout();
            update();
        }
    }

    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

    PlainLinearTrackBar* position;

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(m_font);
        painter.setPen(m_color);
        painter.drawText(m_elapsedRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_elapsed);
        painter.drawText(m_durationRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_duration);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        // With nothing to seek in, the event passes on to the parent widget.
        if (!m_bar.chromeActive())
            return event->ignore();
        event->accept();
        // The upper limit is at least 1, so an unknown length still gives a usable range. An empty
        // result means no move, and the event stays accepted.
        const auto next = ScrubberScrollWheelModifier::positionAfter(
            m_bar.m_scrubPosition, 0, std::max(m_bar.duration(), 1.0), ScrubberScrollWheelModifier::barSecondsPerPoint,
            wheelStep(*event));
        if (!next)
            return;
        // Stored at once, so the next wheel step starts from the new position without waiting for
        // the engine to report it.
        m_bar.m_scrubPosition = *next;
        m_bar.m_environment.engine().seek(*next);
        m_bar.refreshTime();
    }

private:
    void relayout()
    {
        // The duration gets at least 40, more when the text is longer. In a row 560 wide with the
        // defaults of 36 and 8, the bar runs from 44 to 560 - 40 - 8 = 512.
        const double durationWidth = std::max(40.0, double(QFontMetricsF(m_font).horizontalAdvance(m_duration)));
        m_elapsedRect = snappedBarRect(0, 0, m_timeLabelWidth, height());
        m_durationRect = snappedBarRect(width() - durationWidth, 0, durationWidth, height());
        const double barLeft = m_timeLabelWidth + m_spacing;
        const double barRight = width() - durationWidth - m_spacing;
        // As tall as the row allows: a taller bar's rim would be cut off and take no click.
        const int barHeight = std::min(height(), std::max(18, position->sizeHint().height()));
        position->setGeometry(snappedBarRect(barLeft, (height() - barHeight) / 2.0, std::max(0.0, barRight - barLeft), barHeight));
    }

    NowPlayingBar& m_bar;
    QFont m_font = ThemeAssets::uiFont(10);
    QColor m_color;
    QString m_elapsed;
    QString m_duration;
    double m_timeLabelWidth = 36;
    double m_spacing = 8;
    QRect m_elapsedRect;
    QRect m_durationRect;
};

// The speaker (mute, unmute to 20 %) and the volume bar; the wheel over it changes the volume.
class BarVolumeControl final : public QWidget {
public:
    BarVolumeControl(NowPlayingBar& bar, QWidget* parent) : QWidget(parent), m_bar(bar)
    {
        setObjectName(QStringLiteral("volumeControl"));
        speaker = new BarSymbolButton(QStringLiteral("speaker"), 12, QSize(int(kSpeakerWidth), 28), this);
        speaker->setFocusPolicy(Qt::TabFocus);
        volume = new PlainLinearTrackBar(this);
        volume->setObjectName(QStringLiteral("volume"));
        volume->setRange(0, 1);
        volume->setBarHeight(4);
        volume->setAccessibilityTitle(tr("Volume"));
    }

    // Laid out trailing within maxWidth.
    double place(double maxWidth)
    {
        // At 160 the bar gets its cap of 88 and the control takes 108; at 108 it gets 60 and the
        // control takes 80. The returned width is what layoutBand needs to push the control
        // against the trailing edge.
        const double barWidth = std::max(0.0, std::min(maxWidth - 48, 88.0));
        const double width = std::min(maxWidth, kSpeakerWidth + kVolumeSpacing + barWidth);
        const double left = width - barWidth - kVolumeSpacing - kSpeakerWidth;
        speaker->setGeometry(snappedBarRect(left, 10, kSpeakerWidth, 28));
        // Centred on y 24 like the speaker, halfway down the 48 top band.
        volume->setGeometry(snappedBarRect(width - barWidth, 15, barWidth, 18));
        return width;
    }

    BarSymbolButton* speaker;
    PlainLinearTrackBar* volume;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        // Accepted without a track as well, since volume doesn't depend on one. The bar isn't
        // updated here: the engine's volumeChanged brings refreshVolume.
        event->accept();
        PlaybackEngine& engine = m_bar.m_environment.engine();
        engine.setVolume(VolumeScrollWheelModifier::volumeAfter(engine.volume(), VolumeScrollWheelModifier::barSensitivity,
                                                                wheelStep(*event)));
    }

private:
    NowPlayingBar& m_bar;
};

// The 64-pt artwork: the track's thumb, or the placeholder (border wash, note) without a track.
// With a track it is a link to the track's album and carries the artwork menu.
class BarArtworkColumn final : public QAbstractButton {
public:
    BarArtworkColumn(NowPlayingBar& bar, BrowseEnvironment& environment, QWidget* parent)
        : QAbstractButton(parent), m_bar(bar), m_environment(environment)
    {
        setObjectName(QStringLiteral("artwork"));
        setFocusPolicy(Qt::TabFocus);
        pointerHandContinuousHover(this);
        setToolTip(NowPlayingBar::tr("Go to album"));
        setAccessibleName(NowPlayingBar::tr("Album artwork"));
        setAccessibleDescription(NowPlayingBar::tr("Opens this track's album"));
    }
    // Set by refreshTrack together with thumb; paintEvent tests them in the order thumb,
    // placeholder, sample.
    bool showsPlaceholder = true;
    bool showsSample = false;
    // A QPointer turns null when the thumb is deleted, so painting skips a thumb that is gone.
    QPointer<TrackArtworkThumb> thumb;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!clickOnReturnKey(*this, event))
            QAbstractButton::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        const QList<TrackListMenuItem> items = m_bar.artworkMenuItems();
        if (items.isEmpty())
            return event->ignore();
        popupTrackListMenu(items, this, event->globalPos());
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
        if (thumb) {
            thumb->paint(painter, QRectF(rect()), tokens);
            return;
        }
        if (!showsPlaceholder)
            return;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 4, 4);
        if (showsSample) {
            // The style preview's sample artwork.
            QLinearGradient wash(0, 0, width(), height());
            wash.setColorAt(0, withOpacity(tokens.accent, 0.55));
            wash.setColorAt(0.5, tokens.accentSelectionBackground);
            wash.setColorAt(1, withOpacity(tokens.border, 0.35));
            painter.fillPath(shape, wash);
            const int side = 14;
            painter.drawPixmap((width() - side) / 2, (height() - side) / 2,
                               ThemeAssets::symbolPixmap(QStringLiteral("music.note"), side, withOpacity(tokens.foreground, 0.85),
                                                         devicePixelRatioF()));
            return;
        }
        painter.fillPath(shape, withOpacity(tokens.border, 0.5));
        const int side = 18;
        painter.drawPixmap((width() - side) / 2, (height() - side) / 2,
                           ThemeAssets::symbolPixmap(QStringLiteral("music.note"), side, tokens.muted, devicePixelRatioF()));
    }

private:
    NowPlayingBar& m_bar;
    BrowseEnvironment& m_environment;
};

NowPlayingBar::NowPlayingBar(BrowseEnvironment& environment, Frame frame, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_frame(frame)
{
    setObjectName(QStringLiteral("NowPlayingBar"));
    setFixedHeight(barHeight);
    // Sessions of the bar's own fill in for those the environment lacks. They must exist before
    // the connects below, which dereference queuePanel() and extrasPanel().
    if (!environment.queuePanel)
        m_ownQueuePanel = std::make_unique<QueuePanelSession>(Scheduler::main());
    if (!environment.playbackExtrasPanel)
        m_ownExtrasPanel = std::make_unique<PlaybackExtrasPanelSession>();
    // Comes before any refresh, because the refresh methods use the child widgets without null
    // checks.
    buildControls();

    PlaybackEngine& engine = environment.engine();
    // Taken over up front, so the first refreshTrack doesn't treat a track already playing as a
    // change.
    m_trackId = engine.currentTrack() ? std::optional(engine.currentTrack()->id) : std::nullopt;
    m_scrubPosition = engine.currentTimeSeconds();

    connect(&engine, &PlaybackEngine::currentTrackChanged, this, &NowPlayingBar::refreshTrack);
    // A tick moves the bar unless the user is dragging it. The tempo readout gets the engine's
    // time even then, since a drag seeks only when it ends and playback goes on meanwhile.
    connect(&engine, &PlaybackEngine::currentTimeSecondsChanged, this, [this] {
        if (showsStylePreviewSample())
            return;
        if (!m_isScrubbing)
            m_scrubPosition = m_environment.engine().currentTimeSeconds();
        m_tempoReadout->setPlaybackSeconds(m_environment.engine().currentTimeSeconds());
        refreshTime();
    });
    connect(&engine, &PlaybackEngine::durationSecondsChanged, this, &NowPlayingBar::refreshTime);
    connect(&engine, &PlaybackEngine::isPlayingChanged, this, &NowPlayingBar::refreshControls);
    connect(&engine, &PlaybackEngine::isPlayingChanged, this, &NowPlayingBar::refreshTempoReadout);
    connect(&environment.model(), &LibraryModel::trackAnalysisSnapshotsByTrackIdChanged, this, [this] {
        // The cache is emptied at every analysis refresh: read the playing track's again.
        refreshTrack();
    });
    connect(&MotionPreference::system(), &MotionPreference::changed, this, &NowPlayingBar::refreshTempoReadout);
    connect(&engine, &PlaybackEngine::shuffleEnabledChanged, this, &NowPlayingBar::refreshControls);
    connect(&engine, &PlaybackEngine::repeatModeChanged, this, &NowPlayingBar::refreshControls);
    connect(&engine, &PlaybackEngine::queueChanged, this, &NowPlayingBar::refreshControls);
    connect(&engine, &PlaybackEngine::volumeChanged, this, &NowPlayingBar::refreshVolume);
    connect(&queuePanel(), &QueuePanelSession::changed, this, &NowPlayingBar::refreshControls);
    connect(&extrasPanel(), &PlaybackExtrasPanelSession::changed, this, &NowPlayingBar::refreshControls);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, &NowPlayingBar::refreshTheme);

    // Fills in everything at once: it runs refreshVolume and refreshTrack, and the latter ends in
    // refreshControls and refreshTime.
    refreshTheme();
    layoutBand();
}

NowPlayingBar::~NowPlayingBar() = default;

void NowPlayingBar::setBandAbove(bool bandAbove)
{
    if (std::exchange(m_bandAbove, bandAbove) != bandAbove)
        update();
}

QueuePanelSession& NowPlayingBar::queuePanel() const
{
    return m_environment.queuePanel ? *m_environment.queuePanel : *m_ownQueuePanel;
}

PlaybackExtrasPanelSession& NowPlayingBar::extrasPanel() const
{
    return m_environment.playbackExtrasPanel ? *m_environment.playbackExtrasPanel : *m_ownExtrasPanel;
}

void NowPlayingBar::buildControls()
{
    PlaybackEngine& engine = m_environment.engine();
    m_artwork = new BarArtworkColumn(*this, m_environment, this);
    connect(m_artwork, &QAbstractButton::clicked, this, &NowPlayingBar::openCurrentAlbum);
    m_details = new BarDetailsColumn(this);
    connect(m_details->title, &QAbstractButton::clicked, this, &NowPlayingBar::openCurrentAlbum);
    connect(m_details->artist, &QAbstractButton::clicked, this, [this] {
        // Read at click time, so the link follows the current track; without a callback the click
        // does nothing.
        const auto& track = m_environment.engine().currentTrack();
        if (track && openArtistDetail)
            openArtistDetail(track->artist);
    });

    // Makes one square button, wired but not yet placed; layoutBand positions it later. The parent
    // passed to it owns it. Several actions hold a reference to the engine, which therefore has to
    // outlive the buttons.
    auto button = [this](const QString& name, const QString& symbol, int icon, int hit, auto action) {
        auto* b = new BarSymbolButton(name, icon, QSize(hit, hit), this);
        b->setSymbol(symbol);
        connect(b, &QAbstractButton::clicked, this, action);
        return b;
    };
    m_options = button(QStringLiteral("playbackOptions"), QStringLiteral("ellipsis.circle"), 14, 14, [this] {
        extrasPanel().setExpanded(!extrasPanel().isExpanded(), true);
    });
    m_shuffle = button(QStringLiteral("shuffle"), QStringLiteral("shuffle"), 14, 14, [&engine] { engine.toggleShuffle(); });
    m_previous = button(QStringLiteral("previous"), QStringLiteral("backward.fill"), 18, 44, [&engine] { engine.skipToPrevious(); });
    m_playPause = button(QStringLiteral("playPause"), QStringLiteral("play.fill"), 32, 44, [&engine] { engine.togglePlayPause(); });
    m_next = button(QStringLiteral("next"), QStringLiteral("forward.fill"), 18, 44, [&engine] { engine.advanceToNext(); });
    m_repeat = button(QStringLiteral("repeat"), QStringLiteral("repeat"), 14, 14, [&engine] { engine.cycleRepeatMode(); });
    m_queue = button(QStringLiteral("queue"), QStringLiteral("text.line.first.and.arrowtriangle.forward"), 14, 14, [this] {
        queuePanel().setExpanded(!queuePanel().isExpanded(), true);
    });
    // transportButtons() hands over the seven pointers, so all of them must be created first.
    transportButtons().prepare();
    for (BarSymbolButton* b : {m_previous, m_playPause, m_next})
        pointerHandContinuousHover(b);

    m_tempoSlot = new QWidget(this);
    m_tempoSlot->setObjectName(QStringLiteral("tempoReadoutSlot"));
    // Lets clicks fall through to the bar, so the readout is display only.
    m_tempoSlot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tempoReadout = new NowPlayingBeatTempoReadout(m_tempoSlot);
    m_formatSlot = new QWidget(this);
    m_formatSlot->setObjectName(QStringLiteral("formatReadoutSlot"));
    m_formatSlot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_formatReadout = new NowPlayingFormatReadout(m_formatSlot);

    m_scrubberRow = new BarScrubberRow(*this, this);
    // The two callbacks split a drag: value changes only move m_scrubPosition and refresh the
    // times, and the end of editing does the seek in positionEditingChanged.
    m_scrubberRow->position->onEditingChanged = [this](bool editing) { positionEditingChanged(editing); };
    m_scrubberRow->position->onValueChanged = [this](double value) {
        m_scrubPosition = value;
        refreshTime();
    };

    m_volume = new BarVolumeControl(*this, this);
    connect(m_volume->speaker, &QAbstractButton::clicked, this, &NowPlayingBar::toggleVolumeViaSpeakerIcon);
    // Unlike the position, volume is applied at every step of the drag.
    m_volume->volume->onValueChanged = [this](double value) { m_environment.engine().setVolume(float(value)); };
}

// Serves the artwork and the title link alike, so both open the same album. Does nothing without a
// current track or an openAlbumDetail callback.
void NowPlayingBar::openCurrentAlbum()
{
    const auto& track = m_environment.engine().currentTrack();
    if (!track || !openAlbumDetail)
        return;
    // The album the grid shows this track's artwork under, which may differ from the track's own fields.
    const AlbumSummary album = m_environment.model().browseAlignedArtworkAlbum(*track);
    openAlbumDetail(ArtworkKey::from(album));
}

// The entries are the artwork view, a divider and the usual track menu, with the engine's queue as
// playback context. The first action copies the track, so it still shows the one the menu was
// opened for when playback has moved on.
QList<TrackListMenuItem> nowPlayingArtworkContextMenu(BrowseEnvironment& environment, const Track& track)
{
    LibraryModel& model = environment.model();
    PlaybackEngine& engine = environment.engine();
    QList<TrackListMenuItem> items;
    items.append(TrackListMenuItem::command(NowPlayingBar::tr("View Large Artwork"), QStringLiteral("photo.artframe"),
                                            [&model, track] { model.setPlaybackLargeArtworkTrack(track); }));
    items.append(TrackListMenuItem::divider());
    TrackContextMenu::Inputs inputs;
    inputs.track = track;
    inputs.context = TrackPlaybackContext{engine.queue(), std::nullopt, std::nullopt};
    inputs.showRatingControls = true;
    items.append(TrackContextMenu::items(model, &engine, inputs));
    return items;
}

QList<TrackListMenuItem> NowPlayingBar::artworkMenuItems() const
{
    const auto& track = m_environment.engine().currentTrack();
    return track ? nowPlayingArtworkContextMenu(m_environment, *track) : QList<TrackListMenuItem>{};
}

// Decides whether the bar looks alive: true for a real track and for the preview sample. The
// sample needs both the preview flag and no track, so a real track replaces it.
bool NowPlayingBar::chromeActive() const
{
    return m_environment.engine().currentTrack().has_value() || showsStylePreviewSample();
}

bool NowPlayingBar::showsStylePreviewSample() const
{
    return m_isStylePreview && !m_environment.engine().currentTrack();
}

void NowPlayingBar::setStylePreview(bool isStylePreview)
{
    if (isStylePreview == m_isStylePreview)
        return;
    m_isStylePreview = isStylePreview;
    // Set here because the track id stays the same, so refreshTrack wouldn't reset the position.
    m_scrubPosition = showsStylePreviewSample() ? previewSampleElapsed : m_environment.engine().currentTimeSeconds();
    refreshTrack();
}

double NowPlayingBar::duration() const
{
    return showsStylePreviewSample() ? previewSampleDuration : m_environment.engine().scrubDurationSeconds();
}

// While dragging, the label shows the dragged position, otherwise the engine's own time. The
// sample has no running clock, so its stored position counts.
double NowPlayingBar::scrubTime() const
{
    if (showsStylePreviewSample())
        return m_scrubPosition;
    return m_isScrubbing ? m_scrubPosition : m_environment.engine().currentTimeSeconds();
}

QString NowPlayingBar::elapsedText() const
{
    // A track at its very start has a time, 0:00; "--:--" is for a length nobody knows.
    const double time = scrubTime();
    return time == 0 && chromeActive() ? QStringLiteral("0:00") : TrackListHelpers::format(time);
}

QString NowPlayingBar::durationText() const { return TrackListHelpers::format(duration()); }

// A limit belongs to the louder symbol: 0.35 already shows two waves and 0.7 three. The 0.01 limit
// is the same one toggleVolumeViaSpeakerIcon and refreshVolume use, so the symbol, the tooltip and
// the click agree on what is muted.
QString NowPlayingBar::speakerSymbol(float volume)
{
    if (volume < 0.01f)
        return QStringLiteral("speaker.slash.fill");
    if (volume < 0.35f)
        return QStringLiteral("speaker.wave.1.fill");
    if (volume < 0.7f)
        return QStringLiteral("speaker.wave.2.fill");
    return QStringLiteral("speaker.wave.3.fill");
}

void NowPlayingBar::toggleVolumeViaSpeakerIcon()
{
    PlaybackEngine& engine = m_environment.engine();
    // The level before muting isn't kept, so unmuting gives a fixed 0.2. The icon changes when
    // volumeChanged arrives.
    engine.setVolume(engine.volume() < 0.01f ? 0.2f : 0.0f);
}

// Called with true when a drag starts and false when it ends. m_dragTrackId remembers the track at
// the start: a drag begun on track 5 seeks only if 5 is still current at the end. m_isScrubbing is
// set first because the closing refreshTime reads it through scrubTime.
void NowPlayingBar::positionEditingChanged(bool editing)
{
    m_isScrubbing = editing;
    const auto& track = m_environment.engine().currentTrack();
    const std::optional<qint64> trackId = track ? std::optional(track->id) : std::nullopt;
    if (editing) {
        m_dragTrackId = trackId;
    } else if (m_dragTrackId == trackId) {
        // One seek per drag, when it ends.
        m_environment.engine().seek(m_scrubPosition);
    } else {
        // The track changed under the drag: its position belongs to the old track.
        m_scrubPosition = m_environment.engine().currentTimeSeconds();
    }
    refreshTime();
}

QAbstractButton* NowPlayingBar::playPauseButton() const { return m_playPause; }
PlainLinearTrackBar* NowPlayingBar::positionBar() const { return m_scrubberRow->position; }
PlainLinearTrackBar* NowPlayingBar::volumeBar() const { return m_volume->volume; }
QAbstractButton* NowPlayingBar::speakerButton() const { return m_volume->speaker; }
QRect NowPlayingBar::detailsColumnGeometry() const { return m_details->geometry(); }
QRect NowPlayingBar::transportGeometry() const { return m_transportRect; }

QPointF NowPlayingBar::bandOrigin() const
{
    // Docked this is (28, 10), floating (16, 10).
    return {(m_frame == Frame::docked ? kLeadingIndent : 0) + kPadH, kPadV};
}

void NowPlayingBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The docked indent is taken off, so a docked bar 12 wider than a floating one gets the same
    // band width.
    const double measured = event->size().width() - (m_frame == Frame::docked ? kLeadingIndent : 0);
    if (measured != m_windowWidth) {
        m_windowWidth = measured;
        refreshTrack(); // the fonts follow the width
    }
    layoutBand();
}

void NowPlayingBar::layoutBand()
{
    // Positions are worked out in the band's own coordinates and shifted by the origin in place.
    // Order counts in one spot: the transport's edge has to be known before the title column is
    // sized.
    const BarLayoutMetrics layout = barLayout();
    const QPointF origin = bandOrigin();
    const double bandWidth = std::max(0.0, m_windowWidth - 2 * kPadH);
    auto place = [&](QWidget* widget, double x, double y, double w, double h) {
        widget->setGeometry(snappedBarRect(origin.x() + x, origin.y() + y, w, h));
    };
    const double top = BarLayoutRules::topBandHeight;

    // Transport: [tempo] 12 [left group | play/pause | right group] 12 [format], centred in the band.
    const double s = layout.transportSpacing;
    const double play = layout.playPauseHitSize;
    const bool readouts = layout.showsHiFiReadouts;
    // 2 * (64 + 12) = 152, the room both readouts and their gaps add.
    const double flank = 2 * (BarLayoutRules::readoutWidth + BarLayoutRules::readoutSpacing);
    const double clusterWidth = std::min(bandWidth, layout.transportClusterWidth + (readouts ? flank : 0));
    const double clusterX = (bandWidth - clusterWidth) / 2;
    const double rowX = clusterX + (readouts ? flank / 2 : 0);
    const double rowWidth = clusterWidth - (readouts ? flank : 0);
    // Room on either side of the play button and its two gaps. With a 500 row, a 44 button and 22
    // spacing it is (500 - 44 - 44) / 2 = 206.
    const double half = (rowWidth - play - 2 * s) / 2;
    // Options, shuffle and previous: 14 + 22 + 14 + 22 + 44 = 116, pushed against the play button,
    // so in that 500 row they start 90 in. The right group mirrors this and stops 90 before the
    // end, keeping the play button in the centre.
    const double leftGroupWidth = 14 + s + 14 + s + 44;
    const double leftX = rowX + half - leftGroupWidth;
    place(m_options, leftX, (top - 14) / 2, 14, 14);
    place(m_shuffle, leftX + 14 + s, (top - 14) / 2, 14, 14);
    place(m_previous, leftX + 28 + 2 * s, (top - 44) / 2, 44, 44);
    const double playX = rowX + half + s;
    // The button's own size shrinks with the bar and has to match the rectangle placed next.
    m_playPause->setHitSize(QSize(int(std::lround(play)), int(std::lround(play))));
    place(m_playPause, playX, (top - play) / 2, play, play);
    const double rightX = playX + play + s;
    place(m_next, rightX, (top - 44) / 2, 44, 44);
    place(m_repeat, rightX + 44 + s, (top - 14) / 2, 14, 14);
    place(m_queue, rightX + 58 + 2 * s, (top - 14) / 2, 14, 14);
    m_tempoSlot->setVisible(readouts);
    m_formatSlot->setVisible(readouts);
    if (readouts) {
        place(m_tempoSlot, clusterX, 0, BarLayoutRules::readoutWidth, top);
        place(m_formatSlot, clusterX + clusterWidth - BarLayoutRules::readoutWidth, 0, BarLayoutRules::readoutWidth, top);
        // One line height for both, so the tempo and format texts sit level.
        const int readoutHeight = NowPlayingFormatReadout::lineHeight();
        m_tempoReadout->setGeometry(0, (m_tempoSlot->height() - readoutHeight) / 2, m_tempoSlot->width(), readoutHeight);
        m_formatReadout->setGeometry(0, (m_formatSlot->height() - readoutHeight) / 2, m_formatSlot->width(), readoutHeight);
    }
    // With readouts, subtracting clusterX - flank / 2 adds the right-hand readout, and the width
    // comes to clusterWidth. Without them the rectangle starts at the options button and runs to
    // the end of the row.
    m_transportRect = snappedBarRect(origin.x() + (readouts ? clusterX : leftX), origin.y(),
                              rowX + rowWidth - (readouts ? clusterX - flank / 2 : leftX), top);
    // The title column stops short of the transport's measured edge.
    m_transportLeading = BarLayoutRules::acceptTransportLeading(m_transportLeading, readouts ? clusterX : leftX);

    // Track layer: artwork, then the title column 10 to its right.
    place(m_artwork, 0, 0, BarLayoutRules::artworkSide, BarLayoutRules::artworkSide);
    // The transport edge is in band coordinates, as the column is. An edge at 424 would allow 424
    // - 64 - 20 = 340, so a details bound of 280 wins.
    const double detailsWidth = BarLayoutRules::detailsColumnWidth(layout.detailsMaxWidth, m_transportLeading);
    place(m_details, BarLayoutRules::artworkSide + BarLayoutRules::columnGap, 0, detailsWidth, top);

    // Volume at the trailing edge of the top band.
    const double volumeWidth = m_volume->place(layout.volumeMaxWidth);
    place(m_volume, bandWidth - volumeWidth, 0, volumeWidth, top);

    // Seek row: 14 high at 50, inset 6 and 10; centred when wide, after a 64 lead-in when narrow.
    const double seekLeft = 6;
    // 16 is the 6 on the left and the 10 on the right. A band of 1168 leaves 1152, and a row of
    // 560 then starts at 6 + (1152 - 560) / 2 = 302.
    const double seekAvailable = std::max(0.0, bandWidth - 16);
    if (layout.isNarrow)
        place(m_scrubberRow, seekLeft + layout.seekRowWidth, kSeekTop, std::max(0.0, seekAvailable - layout.seekRowWidth),
              kSeekHeight);
    else
        place(m_scrubberRow, seekLeft + (seekAvailable - layout.seekRowWidth) / 2, kSeekTop, layout.seekRowWidth, kSeekHeight);
    m_scrubberRow->setMetrics(layout.timeLabelWidth, layout.scrubberSpacing);
}

// Brings everything that depends on the track up to date: position, thumb, texts, readouts, links
// and controls. It also runs for a new width, theme or analysis, so its steps have to be harmless
// when the track is the same; the id tests leave position, drag and thumb untouched then.
void NowPlayingBar::refreshTrack()
{
    const PlaybackEngine& engine = m_environment.engine();
    const auto& track = engine.currentTrack();
    const std::optional<qint64> trackId = track ? std::optional(track->id) : std::nullopt;
    if (trackId != m_trackId) {
        // A new track ends a drag and jumps to its own position.
        m_trackId = trackId;
        m_scrubPosition = showsStylePreviewSample() ? previewSampleElapsed : engine.currentTimeSeconds();
        m_isScrubbing = false;
    }
    // A new track replaces the thumb rather than updating it.
    if (trackId != m_thumbTrackId) {
        // Kept apart from m_trackId, which the constructor sets up front: with one shared id, a
        // track already playing at the start would get no thumb.
        m_thumbTrackId = trackId;
        m_thumb = TrackArtworkThumb::replace(m_thumb, m_environment.artworkLoader(), m_environment.chromeArtwork(),
                                             track ? &*track : nullptr, 4, BarLayoutRules::artworkSide, m_artwork, this);
        // The column paints through its own pointer, which has to follow each replacement.
        static_cast<BarArtworkColumn*>(m_artwork)->thumb = m_thumb;
    }
    const bool sample = showsStylePreviewSample();
    static_cast<BarArtworkColumn*>(m_artwork)->showsPlaceholder = !track;
    static_cast<BarArtworkColumn*>(m_artwork)->showsSample = sample;
    // The placeholder is no link: without a track there is no album to open and no menu.
    m_artwork->setEnabled(track.has_value());
    m_artwork->update();

    const ThemeTokens& tokens = m_environment.theme().tokens();
    const BarLayoutMetrics layout = barLayout();
    const bool active = chromeActive();
    const QString title = track ? track->title : sample ? tr("Sample Track") : tr("Nothing playing");
    const QString artist = track ? track->artist : sample ? tr("Sample Artist") : QStringLiteral(" ");
    m_details->setContent(title, artist, active ? tokens.foreground : tokens.muted, tokens.muted, layout.titleFontSize,
                          layout.artistFontSize);
    // The playing track's analysis comes from the model's snapshots, read once per track.
    std::optional<TrackAnalysisSnapshot> analysis;
    if (track && !sample) {
        LibraryModel& model = m_environment.model();
        // A missing snapshot is requested, not waited for. The call is queued because this method
        // can itself run inside the model's change signal; a later change signal runs it again,
        // and the readouts fill in.
        const auto& snapshots = model.trackAnalysisSnapshotsByTrackId();
        if (const auto found = snapshots.constFind(track->id); found != snapshots.cend())
            analysis = *found;
        else
            QMetaObject::invokeMethod(&model, [&model, id = track->id] { model.loadTrackAnalysisSnapshots({id}); }, Qt::QueuedConnection);
    }
    // Stored in the member first, because refreshTempoReadout reads it from there.
    m_hiFiStats = sample ? NowPlayingHiFiStats::stylePreview() : NowPlayingHiFiStats::resolve(track, analysis);
    m_formatReadout->setContent(m_hiFiStats, active, tokens.foreground, tokens.muted);
    refreshTempoReadout();
    // The links need a track: the sample has no album or artist to open.
    m_details->title->setEnabled(track.has_value());
    m_details->artist->setEnabled(track.has_value());
    // The blank artist line is no control: out of the accessibility tree (the column paints the text).
    m_details->artist->setVisible(active);
    refreshControls();
    refreshTime();
}

void NowPlayingBar::refreshTime()
{
    // A length of 0 would give an empty range, hence at least 1; the label still gets the raw
    // duration and shows "--:--". The range goes in before the value, so the position is set
    // against the new length.
    const double range = std::max(duration(), 1.0);
    PlainLinearTrackBar* position = m_scrubberRow->position;
    position->setRange(0, range);
    position->setValue(m_scrubPosition);
    position->setEnabled(chromeActive());
    m_scrubberRow->setTexts(elapsedText(), durationText());
}

void NowPlayingBar::refreshTempoReadout()
{
    const ThemeTokens& tokens = m_environment.theme().tokens();
    NowPlayingBeatTempoReadout::Content content;
    content.stats = m_hiFiStats;
    content.chromeActive = chromeActive();
    // The sample counts as playing whatever the engine says; with neither track nor sample the
    // readout is told that nothing plays.
    content.isPlaying = (m_environment.engine().isPlaying() || showsStylePreviewSample()) && content.chromeActive;
    content.reduceMotion = MotionPreference::system().reduceMotion();
    content.accent = tokens.accent;
    content.foreground = tokens.foreground;
    content.muted = tokens.muted;
    m_tempoReadout->setContent(content);
}

// Reads the whole state again on each call, so any of the connected signals can lead here without
// saying what changed. An open panel or an active mode takes the accent colour; previous, play and
// next depend on whether the bar is active.
void NowPlayingBar::refreshControls()
{
    const PlaybackEngine& engine = m_environment.engine();
    const ThemeTokens& tokens = m_environment.theme().tokens();
    const bool active = chromeActive();
    const QColor transport = active ? tokens.foreground : tokens.muted;
    m_options->setColor(extrasPanel().isExpanded() ? tokens.accent : tokens.muted);
    m_shuffle->setColor(engine.shuffleEnabled() ? tokens.accent : tokens.muted);
    m_previous->setColor(transport);
    m_playPause->setColor(transport);
    m_playPause->setSymbol(engine.isPlaying() || showsStylePreviewSample() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_next->setColor(transport);
    m_repeat->setSymbol(engine.repeatMode() == RepeatMode::one ? QStringLiteral("repeat.1") : QStringLiteral("repeat"));
    m_repeat->setColor(engine.repeatMode() != RepeatMode::off ? tokens.accent : tokens.muted);
    // In an active bar a queue of 0 or 1 entries dims the icon to 0.72 and 2 or more show it in
    // full; in an inactive one it is 0.4. An open queue panel overrides this with the accent.
    const double queueOpacity = !active ? 0.4 : engine.queue().size() < 2 ? 0.72 : 1.0;
    m_queue->setColor(queuePanel().isExpanded() ? tokens.accent : withOpacity(tokens.foreground, queueOpacity));
    transportButtons().refresh(engine, active, queuePanel().isExpanded(), extrasPanel().isExpanded());
}

BarTransportButtons NowPlayingBar::transportButtons() const
{
    // Matched by position with the fields of BarTransportButtons, so the order here counts.
    return {m_shuffle, m_previous, m_playPause, m_next, m_repeat, m_queue, m_options};
}

// Runs for volume changes from the drag, the wheel, the speaker or elsewhere, so those only set
// the engine's volume and leave the display to this.
void NowPlayingBar::refreshVolume()
{
    const float volume = m_environment.engine().volume();
    m_volume->volume->setValue(volume);
    BarSymbolButton* speaker = m_volume->speaker;
    speaker->setSymbol(speakerSymbol(volume));
    const bool muted = volume < 0.01f;
    speaker->setToolTip(muted ? tr("Unmute (sets volume to 20%)") : tr("Mute"));
    speaker->setAccessibleName(muted ? tr("Unmute, set volume to 20 percent") : tr("Mute"));
}

void NowPlayingBar::refreshTheme()
{
    const ThemeTokens& tokens = m_environment.theme().tokens();
    const QColor track = withOpacity(tokens.border, 0.35);
    m_scrubberRow->position->setColors(tokens.accent, track);
    m_volume->volume->setColors(tokens.accent, track);
    m_volume->speaker->setColor(tokens.muted);
    m_scrubberRow->setColor(tokens.muted);
    refreshVolume();
    // Hands the new tokens to the title, the readouts and the transport buttons; the two bars, the
    // speaker and the time labels got theirs above.
    refreshTrack();
    update();
}

void NowPlayingBar::paintEvent(QPaintEvent*)
{
    const ThemeTokens& tokens = m_environment.theme().tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_frame == Frame::floating) {
        painter.setPen(tokens.border);
        painter.setBrush(tokens.surface);
        // Moved in by half a point, the 1 wide pen falls on whole pixels at the edge and isn't cut
        // off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        return;
    }
    // Docked: a full-width strip with a hairline above it.
    painter.fillRect(rect(), tokens.surface);
    if (m_bandAbove)
        return;
    painter.setPen(tokens.border);
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

} // namespace kavro
