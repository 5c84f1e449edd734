/*
 * Draws the collapsed widget's capsule and, in the ticker style, the artwork and the text beside
 * it. Track, style and theme changes all run through refreshTrack(), which renews the thumbnail,
 * the marquee's text and visibility and the accessible name, then lays out and repaints.
 * paintEvent() draws the capsule, the artwork and the text for no track, while the child marquee
 * paints the running text on top. Both place themselves from capsuleRect() and the same constants,
 * so artwork and text stay aligned.
 */
#include "KavroApp/FlowWidget/PlaybackFlowCollapsedPeek.h"

#include "KavroApp/Artwork/ArtworkCoverChrome.h"
#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/FlowWidget/PlaybackFlowRadioMarquee.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {
// Horizontal layout of the ticker: with the capsule starting at 2, the artwork begins at 2 + 10 =
// 12 and the text at 12 + 22 + 7 = 41.
constexpr double kTickerPadding = 10;
constexpr double kTickerArtworkSide = 22;
constexpr double kTickerArtworkSpacing = 7;

const ArtworkCoverSoftLiftShadow kTickerArtworkShadow{4, 0.06, 8, 3, 0.025, 2, 1};

// Shared by the marquee and the text painted for no track, so the two look alike.
QFont peekTickerFont() { return ThemeAssets::uiFont(11, QFont::DemiBold); }

// A radius of half the height makes the ends semicircles: 17 for a capsule 34 high. A grown or
// shrunk rectangle gets its own radius, so halo and ring follow the same shape.
QPainterPath peekCapsulePath(const QRectF& rect)
{
    QPainterPath path;
    const double radius = rect.height() / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}
} // namespace

PlaybackFlowCollapsedPeek::PlaybackFlowCollapsedPeek(BrowseEnvironment& environment, MotionPreference& motion,
                                                     const Clock& clock, QWidget* parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("collapsedPeek"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Created before the first refreshTheme(), which uses it without a null check.
    m_marquee = new PlaybackFlowRadioMarquee(motion, clock, this);
    m_marquee->setFont(peekTickerFont());
    m_marquee->setPixelsPerSecond(36);
    m_marquee->setLoopGap(48);
    m_marquee->hide();
    connect(&environment.engine(), &PlaybackEngine::currentTrackChanged, this, &PlaybackFlowCollapsedPeek::refreshTrack);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, &PlaybackFlowCollapsedPeek::refreshTheme);
    refreshTheme();
}

// The height of the capsule alone: capsuleRect() takes 2 off each side, so a 34-high ticker needs
// a widget 38 high.
double PlaybackFlowCollapsedPeek::contentHeight(PlaybackFlowCollapsedStyle style)
{
    return style == PlaybackFlowCollapsedStyle::artworkTicker ? tickerHeight : minimalBarHeight;
}

void PlaybackFlowCollapsedPeek::setStyle(PlaybackFlowCollapsedStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    refreshTrack();
}

// A track whose artist and title are both blank gives an empty string, not the text for no track.
// With artist " Air " and title "Run" the result is "Air — Run"; with a blank artist it is "Run".
QString PlaybackFlowCollapsedPeek::marqueeText(const std::optional<Track>& track)
{
    if (!track)
        return tr("Nothing playing");
    const QString artist = track->artist.trimmed();
    const QString title = track->title.trimmed();
    if (!artist.isEmpty() && !title.isEmpty())
        return artist + QStringLiteral(" \u2014 ") + title;
    return artist.isEmpty() ? title : artist;
}

QRectF PlaybackFlowCollapsedPeek::capsuleRect() const
{
    return QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void PlaybackFlowCollapsedPeek::refreshTrack()
{
    const auto& track = m_environment.engine().currentTrack();
    const bool ticker = m_style == PlaybackFlowCollapsedStyle::artworkTicker;
    // The minimal bar counts as having no track, so switching to it drops the thumbnail and
    // switching back requests one. If the id is unchanged the thumbnail stays, though the text
    // below is still refreshed.
    const std::optional<qint64> trackId = ticker && track ? std::optional(track->id) : std::nullopt;
    // A new track gets a fresh thumbnail rather than an updated one.
    if (trackId != m_thumbTrackId) {
        m_thumbTrackId = trackId;
        m_thumb = TrackArtworkThumb::replace(m_thumb, m_environment.artworkLoader(), m_environment.chromeArtwork(),
                                             trackId ? &*track : nullptr, 4, kTickerArtworkSide, this, this);
    }
    const QString text = marqueeText(track);
    m_marquee->setText(text);
    // Hidden without a track because paintEvent() then draws its own centred text in the same
    // place.
    m_marquee->setVisible(ticker && track.has_value());
    if (ticker) {
        setAccessibleName(text);
    } else {
        setAccessibleName(tr("Playback widget"));
    }
    setAccessibleDescription(tr("Hover to show playback controls and settings"));
    layoutContent();
    update();
}

void PlaybackFlowCollapsedPeek::refreshTheme()
{
    // paintEvent() reads the tokens afresh, but the marquee keeps a colour of its own and must be
    // told. refreshTrack() then brings the repaint.
    m_marquee->setForeground(m_environment.theme().tokens().foreground);
    refreshTrack();
}

// In a widget 204 by 38 the capsule spans 2 to 202, so the marquee starts at 41 and is 202 - 10 -
// 41 = 151 wide. A widget too narrow for any text gives a width of 0 instead of a negative one.
void PlaybackFlowCollapsedPeek::layoutContent()
{
    const QRectF capsule = capsuleRect();
    const double left = capsule.left() + kTickerPadding + kTickerArtworkSide + kTickerArtworkSpacing;
    m_marquee->setGeometry(QRectF(left, capsule.top(), std::max(0.0, capsule.right() - kTickerPadding - left), capsule.height())
                               .toAlignedRect());
}

void PlaybackFlowCollapsedPeek::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

// Saves and restores the painter, so a caller's pen, brush and hints survive the call.
void PlaybackFlowCollapsedPeek::paintCapsule(QPainter& painter, const QRectF& capsule, const ThemeTokens& tokens,
                                             ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::Dark;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The soft shadow: white in the dark scheme, black in the light one, 2 around the capsule.
    const QColor shadow = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    // Two fills at half strength make the shadow fade outwards: in the dark scheme the outer pixel
    // gets one layer of 0.04, and the inner pixel two, close to 0.08.
    for (int i = 2; i >= 1; --i) {
        QPainterPath halo = peekCapsulePath(capsule.adjusted(-i, -i, i, i));
        painter.fillPath(halo, withOpacity(shadow, (dark ? 0.08 : 0.04) / 2));
    }
    const QPainterPath path = peekCapsulePath(capsule);
    painter.fillPath(path, withOpacity(tokens.surface, dark ? 0.84 : 0.78));
    // The ring, stroked inside the edge.
    painter.setPen(QPen(dark ? withOpacity(Qt::white, 0.28) : withOpacity(Qt::black, 0.14), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen of width 1 straddles its path, so the half-pixel inset keeps the whole stroke within
    // the capsule.
    painter.drawPath(peekCapsulePath(capsule.adjusted(0.5, 0.5, -0.5, -0.5)));
    painter.restore();
}

void PlaybackFlowCollapsedPeek::paintEvent(QPaintEvent*)
{
    const ThemeController& theme = m_environment.theme();
    const ThemeTokens& tokens = theme.tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = capsuleRect();
    paintCapsule(painter, capsule, tokens, theme.colorScheme());
    if (m_style != PlaybackFlowCollapsedStyle::artworkTicker)
        return;
    // Keeps the artwork and its shadow inside the rounded ends. The marquee is a child with its
    // own painting, so this clip does not reach it.
    painter.setClipPath(peekCapsulePath(capsule));
    const auto& track = m_environment.engine().currentTrack();
    if (!track) {
        painter.setFont(peekTickerFont());
        painter.setPen(tokens.foreground);
        const QRectF text = capsule.adjusted(kTickerPadding, 0, -kTickerPadding, 0);
        painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
                         QFontMetricsF(peekTickerFont()).elidedText(tr("Nothing playing"), Qt::ElideRight, text.width()));
        return;
    }
    // Centred vertically: in a widget 38 high the capsule's middle is at 19, so the artwork's top
    // is 19 - 11 = 8.
    const QRectF art(capsule.left() + kTickerPadding, capsule.center().y() - kTickerArtworkSide / 2, kTickerArtworkSide, kTickerArtworkSide);
    kTickerArtworkShadow.paint(painter, art);
    // Without a thumbnail, a half-transparent block with the same corner radius of 4 holds its
    // place.
    if (m_thumb) {
        m_thumb->paint(painter, art, tokens);
    } else {
        QPainterPath placeholder;
        placeholder.addRoundedRect(art, 4, 4);
        painter.fillPath(placeholder, withOpacity(tokens.border, 0.5));
    }
}

} // namespace kavro
