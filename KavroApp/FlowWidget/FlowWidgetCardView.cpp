#include "KavroApp/FlowWidget/FlowWidgetCardView.h"

#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/ArtworkCoverChrome.h"
#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/BarLayoutMetrics.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarButtons.h"
#include "KavroApp/NowPlayingBar/PlainLinearTrackBar.h"
#include "KavroApp/NowPlayingBar/ScrollWheelModifiers.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/MainThreadContext.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <cmath>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace kavro {

namespace {
constexpr double kCardArtworkGap = 12;
constexpr double kCardTitleHeight = 44;
constexpr double kCardTitleGap = 10;
constexpr double kCardRowHeight = 22;
constexpr double kCardRowGap = 6;
constexpr double kCardControlsHeight = 44;
constexpr double kCardTimeLabelWidth = 28;
constexpr double kCardRowSpacing = 4;
constexpr double kCardBarHeight = 18; // max(3 + 10, 18)
constexpr double kCardSecondsPerPoint = 0.35;
constexpr float kCardVolumeSensitivity = 0.014f;

const ArtworkCoverSoftLiftShadow kCardArtworkShadow{4, 0.06, 8, 3, 0.025, 2, 1};

QPainterPath cardRoundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A strong blur for the wash: down to a few pixels and back up, smoothly.
QImage cardWashBlur(const QImage& image, QSize target)
{
    if (image.isNull() || target.isEmpty())
        return {};
    // Fill the card keeping the aspect ratio, enlarged 1.22 about the centre.
    const QSize fill = image.size().scaled(target * 1.22, Qt::KeepAspectRatioByExpanding);
    const QImage small = image.scaled(std::max(1, fill.width() / 14), std::max(1, fill.height() / 14), Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
    return small.scaled(fill, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
} // namespace

FlowWidgetCardView::FlowWidgetCardView(BrowseEnvironment& environment, double width, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_width(width)
{
    setObjectName(QStringLiteral("flowWidgetCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    const QSizeF size = cardSize(width);
    setFixedSize(int(std::lround(size.width())), int(std::lround(size.height())));
    build();
    PlaybackEngine& engine = environment.engine();
    m_scrubPosition = engine.currentTimeSeconds();
    connect(&engine, &PlaybackEngine::currentTrackChanged, this, &FlowWidgetCardView::refreshTrack);
    connect(&engine, &PlaybackEngine::currentTimeSecondsChanged, this, [this] {
        if (!m_isScrubbing)
            m_scrubPosition = m_environment.engine().currentTimeSeconds();
        refreshTime();
    });
    connect(&engine, &PlaybackEngine::durationSecondsChanged, this, &FlowWidgetCardView::refreshTime);
    connect(&engine, &PlaybackEngine::isPlayingChanged, this, &FlowWidgetCardView::refreshControls);
    connect(&engine, &PlaybackEngine::volumeChanged, this, &FlowWidgetCardView::refreshControls);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, &FlowWidgetCardView::refreshTheme);
    // Changed artwork: look the wash up again.
    const auto artworkChanged = [this] {
        m_washKey.clear();
        resolveWash();
        update();
    };
    connect(&environment.model().indexing, &IndexingCoordinator::artworkRevisionChanged, this, artworkChanged);
    connect(&ArtworkBrowseLoader::notifier(), &ArtworkBrowseLoaderNotifier::revisionDidChange, this, artworkChanged);
    // The track's album became known: the wash follows its key (resolveWash keeps an unchanged one).
    connect(&environment.model(), &LibraryModel::trackArtworkKeysChanged, this, [this] {
        resolveWash();
        update();
    });
    refreshTheme();
}

FlowWidgetCardView::~FlowWidgetCardView()
{
    if (m_thumb)
        m_thumb->disappear();
}

void FlowWidgetCardView::setArtworkLoader(ArtworkBrowseLoader& loader)
{
    m_loader = &loader;
    m_washKey.clear();
    resolveWash();
    update();
}

QString FlowWidgetCardView::titleText(const std::optional<Track>& track)
{
    const QString title = track ? track->title.trimmed() : QString();
    return title.isEmpty() ? tr("Nothing playing") : title;
}

QString FlowWidgetCardView::artistText(const std::optional<Track>& track)
{
    const QString artist = track ? track->artist.trimmed() : QString();
    return artist.isEmpty() ? QStringLiteral(" ") : artist;
}

QString FlowWidgetCardView::title() const { return titleText(m_environment.engine().currentTrack()); }
QString FlowWidgetCardView::artist() const { return artistText(m_environment.engine().currentTrack()); }

double FlowWidgetCardView::displayedScrubTime() const
{
    return m_isScrubbing ? m_scrubPosition : m_environment.engine().currentTimeSeconds();
}

QString FlowWidgetCardView::elapsedText() const { return TrackListHelpers::format(displayedScrubTime()); }
QString FlowWidgetCardView::durationText() const { return TrackListHelpers::format(m_environment.engine().scrubDurationSeconds()); }

QRectF FlowWidgetCardView::durationRowRect() const
{
    const double y = padding + artworkSide(m_width) + kCardArtworkGap + kCardTitleHeight + kCardTitleGap;
    return {padding - 8, y, m_width - 2 * padding + 16, kCardRowHeight};
}

QRectF FlowWidgetCardView::volumeRowRect() const
{
    const QRectF duration = durationRowRect();
    return duration.translated(0, kCardRowHeight + kCardRowGap + kCardControlsHeight + kCardRowGap);
}

BarSymbolButton* FlowWidgetCardView::button(const QString& name) const { return findChild<BarSymbolButton*>(name); }

void FlowWidgetCardView::build()
{
    PlaybackEngine& engine = m_environment.engine();
    const auto make = [this](const QString& name, const QString& symbol, int icon, QSize hit, auto action) {
        auto* b = new BarSymbolButton(name, icon, hit, this);
        b->setSymbol(symbol);
        pointerHandContinuousHover(b);
        connect(b, &QAbstractButton::clicked, this, action);
        return b;
    };
    // Controls row: 32 | 16 | 42 | 16 | 32, centred in the column.
    const QRectF duration = durationRowRect();
    const double controlsY = duration.bottom() + kCardRowGap;
    const double controlsLeft = (m_width - (32 + 16 + 42 + 16 + 32)) / 2;
    m_previous = make(QStringLiteral("previous"), QStringLiteral("backward.fill"), 14, {32, 32}, [&engine] { engine.skipToPrevious(); });
    m_playPause = make(QStringLiteral("playPause"), QStringLiteral("play.fill"), 20, {42, 42}, [&engine] { engine.togglePlayPause(); });
    m_next = make(QStringLiteral("next"), QStringLiteral("forward.fill"), 14, {32, 32}, [&engine] { engine.advanceToNext(); });
    m_previous->setAccessibleName(tr("Previous"));
    m_next->setAccessibleName(tr("Next"));
    m_previous->setGeometry(QRectF(controlsLeft, controlsY + 6, 32, 32).toRect());
    m_playPause->setGeometry(QRectF(controlsLeft + 48, controlsY + 1, 42, 42).toRect());
    m_next->setGeometry(QRectF(controlsLeft + 106, controlsY + 6, 32, 32).toRect());

    // Duration row: elapsed (28, trailing) | 4 | seek bar | 4 | length (28, leading).
    m_seek = new PlainLinearTrackBar(this);
    m_seek->setObjectName(QStringLiteral("position"));
    m_seek->setBarHeight(3);
    m_seek->setAccessibilityTitle(tr("Playback position"));
    const double barLeft = duration.left() + kCardTimeLabelWidth + kCardRowSpacing;
    const double barWidth = duration.width() - 2 * (kCardTimeLabelWidth + kCardRowSpacing);
    m_seek->setGeometry(snappedBarRect(barLeft, duration.center().y() - kCardBarHeight / 2, barWidth, kCardBarHeight));
    m_seek->onValueChanged = [this](double value) {
        m_scrubPosition = value;
        update();
    };
    // A drag moves only the bar and the label; the engine seeks once, on release.
    m_seek->onEditingChanged = [this](bool editing) {
        // A track change ends a scrub: its release then seeks nothing.
        const bool wasScrubbing = m_isScrubbing;
        m_isScrubbing = editing;
        if (!editing && wasScrubbing)
            m_environment.engine().seek(m_scrubPosition);
        refreshTime();
    };

    // Volume row: mute (28 × 18) | 4 | volume bar | 4 | full volume.
    const QRectF volumeRow = volumeRowRect();
    const double endY = volumeRow.center().y() - 9;
    m_mute = make(QStringLiteral("mute"), QStringLiteral("speaker.fill"), 11, {28, 18}, [&engine] { engine.setVolume(0); });
    m_full = make(QStringLiteral("fullVolume"), QStringLiteral("speaker.wave.3.fill"), 11, {28, 18}, [&engine] { engine.setVolume(1); });
    m_mute->setToolTip(tr("Mute"));
    m_mute->setAccessibleName(tr("Mute"));
    m_full->setToolTip(tr("Full volume"));
    m_full->setAccessibleName(tr("Full volume"));
    m_mute->setGeometry(QRectF(volumeRow.left(), endY, 28, 18).toRect());
    m_full->setGeometry(QRectF(volumeRow.right() - 28, endY, 28, 18).toRect());
    m_volume = new PlainLinearTrackBar(this);
    m_volume->setObjectName(QStringLiteral("volume"));
    m_volume->setRange(0, 1);
    m_volume->setBarHeight(3);
    m_volume->setAccessibilityTitle(tr("Volume"));
    m_volume->setGeometry(snappedBarRect(volumeRow.left() + 28 + kCardRowSpacing, volumeRow.center().y() - kCardBarHeight / 2,
                                      volumeRow.width() - 2 * (28 + kCardRowSpacing), kCardBarHeight));
    m_volume->onValueChanged = [&engine](double value) { engine.setVolume(float(value)); };

    m_settings = make(QStringLiteral("settings"), QStringLiteral("gearshape"), 12, {26, 26}, [this] {
        if (onOpenSettings)
            onOpenSettings();
    });
    m_settings->setToolTip(tr("Kavro settings"));
    m_settings->setAccessibleName(tr("Kavro settings"));
    m_settings->setGeometry(int(std::lround(m_width)) - 10 - 26, 10, 26, 26);
}

QString FlowWidgetCardView::albumKey() const
{
    const auto& track = m_environment.engine().currentTrack();
    if (!track)
        return QString();
    const ArtworkBrowseLoader& loader = m_loader ? *m_loader : m_environment.artworkLoader();
    return loader.trackArtworkKey(*track).storageKey();
}

void FlowWidgetCardView::refreshTrack()
{
    PlaybackEngine& engine = m_environment.engine();
    const auto& track = engine.currentTrack();
    const std::optional<qint64> trackId = track ? std::optional(track->id) : std::nullopt;
    if (trackId != m_trackId) {
        m_trackId = trackId;
        // A new track (or none) ends a scrub in progress.
        m_scrubPosition = engine.currentTimeSeconds();
        m_isScrubbing = false;
        m_thumb = TrackArtworkThumb::replace(m_thumb, m_environment.artworkLoader(), m_environment.chromeArtwork(),
                                             track ? &*track : nullptr, 12, artworkSide(m_width), this, this);
    }
    resolveWash();
    refreshControls();
    refreshTime();
    update();
}

void FlowWidgetCardView::resolveWash()
{
    const QString key = albumKey();
    if (key == m_washKey && (m_washImage || m_washPending))
        return;
    m_washKey = key;
    m_washImage.reset();
    m_washBlurred = {};
    m_washPending = false;
    const quint64 generation = ++m_washGeneration;
    if (key.isEmpty())
        return;
    ArtworkBrowseLoader& loader = m_loader ? *m_loader : m_environment.artworkLoader();
    const auto source = loader.artworkSource();
    if (!source)
        return;
    // Memory only on this thread: the full image, else the small preview.
    m_washImage = source->cachedArtworkImageIfReady(key);
    if (!m_washImage)
        m_washImage = source->cachedPreviewImageIfReady(key);
    if (m_washImage)
        return;
    m_washPending = true;
    landWhenFinished(loader.cachedArtworkImage(key), mainThreadContext(), [this, alive = QPointer(this), generation](const std::optional<QImage>& image) {
        if (!alive || generation != m_washGeneration)
            return;
        m_washPending = false;
        if (!image)
            return;
        m_washImage = image;
        m_washBlurred = {};
        update();
    });
}

void FlowWidgetCardView::refreshTime()
{
    const PlaybackEngine& engine = m_environment.engine();
    const bool hasTrack = engine.currentTrack().has_value();
    m_seek->setRange(0, std::max(engine.scrubDurationSeconds(), 1.0));
    m_seek->setValue(m_isScrubbing ? m_scrubPosition : engine.currentTimeSeconds());
    m_seek->setEnabled(hasTrack);
    update(durationRowRect().toAlignedRect());
}

void FlowWidgetCardView::refreshControls()
{
    const PlaybackEngine& engine = m_environment.engine();
    const bool hasTrack = engine.currentTrack().has_value();
    const bool playing = engine.isPlaying();
    m_playPause->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_playPause->setAccessibleName(playing ? tr("Pause") : tr("Play"));
    for (BarSymbolButton* b : {m_previous, m_playPause, m_next})
        b->setEnabled(hasTrack);
    paintTransport();
    m_volume->setValue(engine.volume());
}

void FlowWidgetCardView::paintTransport()
{
    // With nothing loaded the transport does nothing, and looks it.
    const ThemeTokens& tokens = m_environment.theme().tokens();
    for (BarSymbolButton* b : {m_previous, m_playPause, m_next})
        b->setColor(b->isEnabled() ? tokens.foreground : withOpacity(tokens.muted, 0.45));
}

void FlowWidgetCardView::refreshTheme()
{
    const ThemeTokens& tokens = m_environment.theme().tokens();
    paintTransport();
    for (BarSymbolButton* b : {m_mute, m_full, m_settings})
        b->setColor(tokens.muted);
    const QColor track = withOpacity(tokens.border, 0.35);
    m_seek->setColors(tokens.accent, track);
    m_volume->setColors(tokens.accent, track);
    refreshTrack();
}

void FlowWidgetCardView::wheelEvent(QWheelEvent* event)
{
    const QPointF at = event->position();
    PlaybackEngine& engine = m_environment.engine();
    const WheelStep step = wheelStep(*event);
    if (durationRowRect().contains(at)) {
        event->accept();
        if (!engine.currentTrack())
            return;
        const auto next = ScrubberScrollWheelModifier::positionAfter(m_scrubPosition, 0, std::max(engine.scrubDurationSeconds(), 1.0),
                                                                     kCardSecondsPerPoint, step);
        if (!next)
            return;
        m_scrubPosition = *next;
        engine.seek(*next);
        refreshTime();
        return;
    }
    if (volumeRowRect().contains(at)) {
        event->accept();
        engine.setVolume(VolumeScrollWheelModifier::volumeAfter(engine.volume(), kCardVolumeSensitivity, step));
        return;
    }
    event->ignore();
}

void FlowWidgetCardView::paintEvent(QPaintEvent*)
{
    const ThemeController& theme = m_environment.theme();
    const ThemeTokens& tokens = theme.tokens();
    const bool dark = theme.colorScheme() == ColorScheme::Dark;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = rect();
    const QPainterPath shape = cardRoundedPath(card, cornerRadius);

    // Background: material, the artwork wash, the scrim, then the hairline inside the edge.
    painter.fillPath(shape, ThemeStyles::tint(Material::Regular, tokens, theme.colorScheme()));
    if (m_washImage) {
        if (m_washBlurred.isNull())
            m_washBlurred = cardWashBlur(*m_washImage, size());
        painter.save();
        painter.setClipPath(shape);
        painter.setOpacity(dark ? 0.72 : 0.55);
        painter.drawImage(QPointF((width() - m_washBlurred.width()) / 2.0, (height() - m_washBlurred.height()) / 2.0), m_washBlurred);
        painter.restore();
    }
    painter.fillPath(shape, withOpacity(tokens.surface, dark ? 0.42 : 0.58));
    painter.setPen(QPen(dark ? withOpacity(Qt::white, 0.12) : withOpacity(Qt::black, 0.06), 0.5));
    painter.drawPath(cardRoundedPath(card.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius));

    // Artwork, or the placeholder with a note.
    const double side = artworkSide(m_width);
    const QRectF art((m_width - side) / 2, padding, side, side);
    kCardArtworkShadow.paint(painter, art);
    if (m_thumb) {
        painter.save();
        painter.setClipPath(cardRoundedPath(art, 12));
        m_thumb->paint(painter, art, tokens);
        painter.restore();
    } else {
        painter.fillPath(cardRoundedPath(art, 12), withOpacity(tokens.border, 0.45));
        const int note = 28;
        painter.drawPixmap(QPointF(art.center().x() - note / 2.0, art.center().y() - note / 2.0),
                           ThemeAssets::symbolPixmap(QStringLiteral("music.note"), note, tokens.muted, devicePixelRatioF()));
    }

    // Title (up to two lines) over the artist, centred.
    const QRectF titleBlock(padding, art.bottom() + kCardArtworkGap, m_width - 2 * padding, kCardTitleHeight);
    const QFont titleFont = ThemeAssets::uiFont(14, QFont::DemiBold);
    const QFont artistFont = ThemeAssets::uiFont(12);
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF am(artistFont);
    const QString titleString = title();
    const bool twoLines = tm.horizontalAdvance(titleString) > titleBlock.width();
    const double titleHeight = (twoLines ? 2 : 1) * tm.lineSpacing();
    const double top = titleBlock.top() + std::max(0.0, (kCardTitleHeight - titleHeight - 2 - am.height()) / 2);
    painter.setFont(titleFont);
    painter.setPen(tokens.foreground);
    if (twoLines) {
        // Two lines at most: the second is cut at its tail.
        QString first = titleString;
        int cut = titleString.size();
        while (cut > 0 && tm.horizontalAdvance(titleString.left(cut)) > titleBlock.width())
            --cut;
        const int space = titleString.lastIndexOf(QLatin1Char(' '), cut);
        if (space > 0)
            cut = space;
        first = titleString.left(cut).trimmed();
        const QString rest = tm.elidedText(titleString.mid(cut).trimmed(), Qt::ElideRight, titleBlock.width());
        painter.drawText(QRectF(titleBlock.left(), top, titleBlock.width(), tm.lineSpacing()), Qt::AlignCenter, first);
        painter.drawText(QRectF(titleBlock.left(), top + tm.lineSpacing(), titleBlock.width(), tm.lineSpacing()),
                         Qt::AlignCenter, rest);
    } else {
        painter.drawText(QRectF(titleBlock.left(), top, titleBlock.width(), tm.lineSpacing()), Qt::AlignCenter, titleString);
    }
    painter.setFont(artistFont);
    painter.setPen(tokens.muted);
    painter.drawText(QRectF(titleBlock.left(), top + titleHeight + 2, titleBlock.width(), am.height()), Qt::AlignCenter,
                     am.elidedText(artist(), Qt::ElideRight, titleBlock.width()));

    // Times beside the seek bar: 9 pt, monospaced digits.
    // Qt has no tabular-figures switch: the mono face keeps the digits still as the time runs.
    ThemeAssets::ensureFontsLoaded();
    QFont timeFont(ThemeAssets::monospacedFontFamily);
    timeFont.setPixelSize(9);
    painter.setFont(timeFont);
    const QRectF duration = durationRowRect();
    painter.drawText(QRectF(duration.left(), duration.top(), kCardTimeLabelWidth, duration.height()), Qt::AlignRight | Qt::AlignVCenter,
                     elapsedText());
    painter.drawText(QRectF(duration.right() - kCardTimeLabelWidth, duration.top(), kCardTimeLabelWidth, duration.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, durationText());

    // The settings button sits on an ultra-thin circle.
    const QRectF gear = m_settings->geometry();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeStyles::tint(Material::UltraThin, tokens, theme.colorScheme()));
    painter.drawEllipse(gear);
}

} // namespace kavro
