#include "KavroApp/NowPlayingBar/PlaybackBarLargeArtworkOverlay.h"
#include "KavroApp/Support/ImageBlur.h"
#include "KavroApp/Support/ReadableLink.h"

#include "KavroApp/Artwork/AlbumArtworkThumb.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Chrome/GlassLightBlobField.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarButtons.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ArtworkAccentExtractor.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/NamedThreadPool.h"

#include <algorithm>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

namespace kavro {

namespace {

// The large artwork's blur and accent on threads of their own: on Qt's global pool they held the
// threads the window's painting hands its fills to and waits for.
QThreadPool& largeArtworkPool()
{
    static QThreadPool* const pool = namedPool(QStringLiteral("kavro.largeArtwork"), 1);
    return *pool;
}

constexpr int kLargeCardPad = 16;
constexpr int kLargeBlurSide = 376;
// The copy is blurred at half size and drawn stretched: the blur hides the coarser grid.
constexpr int kLargeBlurWorkingSide = kLargeBlurSide / 2;
constexpr double kLargeBlurRadius = 13;

// Blurred copies by album key and artwork revision, made once and kept for the process.
QHash<QString, QImage>& largeArtworkBlurCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

// The art stage's shadow: a rounded square blurred by 18, drawn under the artwork (offset 0, 8).
const QImage& largeArtworkShadow()
{
    static const QImage shadow = [] {
        const int margin = 40;
        QImage shape(PlaybackBarLargeArtworkOverlay::artworkSide + 2 * margin, PlaybackBarLargeArtworkOverlay::artworkSide + 2 * margin,
                     QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(margin, margin, PlaybackBarLargeArtworkOverlay::artworkSide,
                                     PlaybackBarLargeArtworkOverlay::artworkSide), 8, 8);
        painter.fillPath(square, QColor(0, 0, 0, int(0.24 * 255)));
        painter.end();
        blurImage(shape, 18 / 2.0);
        return shape;
    }();
    return shadow;
}

// The blurred copy of the artwork for one album, or a null image without artwork.
QImage makeLargeArtworkBlur(const std::shared_ptr<ArtworkCache>& cache, const QString& albumKey)
{
    if (!cache)
        return {};
    const std::optional<QImage> image = cache->cachedArtworkImage(albumKey);
    if (!image || image->isNull())
        return {};
    const QImage filled = image->scaled(kLargeBlurWorkingSide, kLargeBlurWorkingSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage square = filled.copy((filled.width() - kLargeBlurWorkingSide) / 2, (filled.height() - kLargeBlurWorkingSide) / 2,
                                kLargeBlurWorkingSide, kLargeBlurWorkingSide);
    blurImage(square, kLargeBlurRadius * kLargeBlurWorkingSide / kLargeBlurSide);
    return square;
}

} // namespace

// The card: draws its base, tint, gradient and the blurred copy behind the laid-out content, and the
// artwork itself in the art stage's frame.
class LargeArtworkCard final : public QWidget {
public:
    LargeArtworkCard(PlaybackBarLargeArtworkOverlay& overlay, QWidget* parent) : QWidget(parent), m_overlay(overlay)
    {
        setObjectName(QStringLiteral("largeArtworkCard"));
        setFixedWidth(PlaybackBarLargeArtworkOverlay::cardWidth);
    }
    // The blurred copy's side for an artwork side: 24 smaller, as at full size.
    static double blurSide(double art) { return art * kLargeBlurSide / PlaybackBarLargeArtworkOverlay::artworkSide; }
    QWidget* artStage = nullptr;
    QWidget* divider = nullptr;

protected:
    void mousePressEvent(QMouseEvent*) override {} // a click on the card is no click on the scrim

    void paintEvent(QPaintEvent*) override
    {
        const ThemeTokens& tokens = m_overlay.m_environment.theme().tokens();
        const bool dark = m_overlay.dark();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), 12, 12);
        painter.setClipPath(outline);
        painter.fillRect(rect(), tokens.surface);
        if (m_overlay.m_accent)
            painter.fillRect(rect(), withOpacity(*m_overlay.m_accent, dark ? 0.16 : 0.13));
        QLinearGradient wash(0, 0, 0, height());
        wash.setColorAt(0, withOpacity(tokens.surface, dark ? 0.30 : 0.38));
        wash.setColorAt(1, withOpacity(tokens.background, dark ? 0.56 : 0.66));
        painter.fillRect(rect(), wash);
        // A smaller artwork keeps its look: its corners, its copy's and its shadow scale with it.
        const double scale = double(m_overlay.m_artSide) / PlaybackBarLargeArtworkOverlay::artworkSide;
        if (!m_overlay.m_blur.isNull()) {
            const double side = blurSide(m_overlay.m_artSide);
            const QRectF frame((width() - side) / 2.0, kLargeCardPad, side, side);
            QPainterPath rounded;
            rounded.addRoundedRect(frame, 10 * scale, 10 * scale);
            painter.save();
            painter.setClipPath(rounded, Qt::IntersectClip);
            painter.setOpacity(dark ? 0.44 : 0.38);
            painter.drawImage(frame, m_overlay.m_blur);
            painter.restore();
        }
        // The artwork's shadow, then the artwork clipped to radius 8.
        const QRectF art = artStage ? QRectF(artStage->geometry()) : QRectF();
        const QImage& shadow = largeArtworkShadow();
        // Made for the full-size artwork; a smaller artwork takes it scaled.
        const double margin = (shadow.width() - PlaybackBarLargeArtworkOverlay::artworkSide) / 2.0 * scale;
        painter.drawImage(QRectF(art.left() - margin, art.top() + 8 * scale - margin, art.width() + 2 * margin, art.height() + 2 * margin),
                          shadow);
        if (m_overlay.m_thumb) {
            QPainterPath artClip;
            artClip.addRoundedRect(art, 8 * scale, 8 * scale);
            painter.save();
            painter.setClipPath(artClip, Qt::IntersectClip);
            m_overlay.m_thumb->paint(painter, art, tokens);
            painter.restore();
        }
        if (divider)
            painter.fillRect(divider->geometry(), withOpacity(tokens.border, dark ? 0.62 : 0.5));
        painter.setClipping(false);
        painter.setPen(QPen(withOpacity(tokens.border, dark ? 0.78 : 0.62), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 11.25, 11.25);
    }

private:
    PlaybackBarLargeArtworkOverlay& m_overlay;
};

PlaybackBarLargeArtworkOverlay::PlaybackBarLargeArtworkOverlay(BrowseEnvironment& environment, const Track& track, QWidget* parent)
    : CardOverlay(parent), m_environment(environment), m_track(track)
{
    setObjectName(QStringLiteral("largeArtworkOverlay"));
    m_cardWidget = new LargeArtworkCard(*this, this);
    auto* column = new QVBoxLayout(m_cardWidget);
    column->setContentsMargins(kLargeCardPad, kLargeCardPad, kLargeCardPad, kLargeCardPad);
    column->setSpacing(0);
    // The art stage: an empty frame the card paints the artwork into.
    m_cardWidget->artStage = new QWidget(m_cardWidget);
    m_cardWidget->artStage->setObjectName(QStringLiteral("artStage"));
    m_cardWidget->artStage->setFixedSize(artworkSide, artworkSide);
    m_cardWidget->artStage->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_cardWidget->artStage, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    m_cardWidget->divider = new QWidget(m_cardWidget);
    m_cardWidget->divider->setFixedHeight(1);
    column->addWidget(m_cardWidget->divider);
    column->addSpacing(14);

    auto* dock = new QVBoxLayout;
    dock->setSpacing(14);
    m_heading = new QLabel(tr("Now playing").toUpper(), m_cardWidget);
    QFont heading = ThemeAssets::uiFont(10, QFont::DemiBold);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_heading->setFont(heading);
    m_heading->setAlignment(Qt::AlignHCenter);
    dock->addWidget(m_heading);

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    m_title = new ClampedTextLabel(m_cardWidget);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(ThemeAssets::uiFont(22, QFont::Bold));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setMaximumLines(titleLines); // the last ends in "…" when the title needs more
    text->addWidget(m_title);
    m_artist = new CardTextLink(QStringLiteral("artistLink"), QString(), m_cardWidget);
    m_artist->setToolTip(tr("Go to artist"));
    text->addWidget(m_artist);
    m_album = new CardTextLink(QStringLiteral("albumLink"), QStringLiteral("square.stack"), m_cardWidget);
    m_album->setToolTip(tr("Go to album"));
    text->addWidget(m_album);
    m_facts = new QLabel(m_cardWidget);
    m_facts->setObjectName(QStringLiteral("facts"));
    m_facts->setFont(ThemeAssets::uiFont(10));
    m_facts->setAlignment(Qt::AlignHCenter);
    text->addWidget(m_facts);
    dock->addLayout(text);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_openAlbum = new CardActionButton(QStringLiteral("openAlbum"), tr("Open album"), QString(), m_cardWidget);
    buttons->addWidget(m_openAlbum);
    auto* openArtist = new QPushButton(tr("Open artist"), m_cardWidget);
    openArtist->setObjectName(QStringLiteral("openArtist"));
    m_openArtist = openArtist;
    buttons->addWidget(openArtist);
    buttons->addStretch(1);
    dock->addLayout(buttons);
    column->addLayout(dock);

    m_close = new BarSymbolButton(QStringLiteral("close"), 22, QSize(22, 22), m_cardWidget);
    m_close->setSymbol(QStringLiteral("xmark.circle.fill"));
    m_close->setToolTip(tr("Close"));
    m_close->setAccessibleName(tr("Close"));
    pointerHandContinuousHover(m_close);


    connect(m_close, &QAbstractButton::clicked, this, &CardOverlay::dismiss);
    connect(m_artist, &QAbstractButton::clicked, this, &PlaybackBarLargeArtworkOverlay::goToArtist);
    connect(openArtist, &QAbstractButton::clicked, this, &PlaybackBarLargeArtworkOverlay::goToArtist);
    connect(m_album, &QAbstractButton::clicked, this, &PlaybackBarLargeArtworkOverlay::goToAlbum);
    connect(m_openAlbum, &QAbstractButton::clicked, this, &PlaybackBarLargeArtworkOverlay::goToAlbum);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, [this] {
        refreshTheme();
        refreshAccent();
    });
    LibraryModel& model = environment.model();
    connect(&model.indexing, &IndexingCoordinator::artworkRevisionChanged, this, [this] {
        refreshBlur();
        refreshAccent();
    });
    connect(&model, &LibraryModel::trackArtworkKeysChanged, this, [this] {
        refreshContent();
        refreshBlur();
        refreshAccent();
    });

    setCard(m_cardWidget);
    refreshContent();
    refreshTheme();
    refreshBlur();
    refreshAccent();
}

PlaybackBarLargeArtworkOverlay::~PlaybackBarLargeArtworkOverlay()
{
    if (m_thumb)
        m_thumb->disappear();
}

bool PlaybackBarLargeArtworkOverlay::dark() const { return m_environment.theme().colorScheme() == ColorScheme::Dark; }

std::optional<QString> PlaybackBarLargeArtworkOverlay::trackMetadataLine(const Track& track)
{
    QStringList parts;
    if (track.year)
        parts.append(QString::number(*track.year));
    if (track.genre) {
        const QString genre = track.genre->trimmed();
        if (!genre.isEmpty())
            parts.append(genre);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

AlbumSummary PlaybackBarLargeArtworkOverlay::artworkSummary() const
{
    const ArtworkKey stored = m_environment.model().trackArtworkKey(m_track);
    AlbumSummary summary;
    summary.albumKey = stored.storageKey();
    summary.album = stored.album;
    summary.artist = stored.artist;
    summary.release = stored.release;
    summary.trackCount = 1;
    return summary;
}

AlbumSummary PlaybackBarLargeArtworkOverlay::overlayAlbumSummary() const
{
    const AlbumSummary stored = artworkSummary();
    const AlbumSummary listed = m_environment.model().albumSummary(ArtworkKey::from(stored));
    return listed.albumKey.isEmpty() ? stored : listed;
}

QString PlaybackBarLargeArtworkOverlay::albumLineText() const { return m_album->text(); }

void PlaybackBarLargeArtworkOverlay::setTrack(const Track& track)
{
    if (track == m_track)
        return;
    m_track = track;
    refreshContent();
    refreshBlur();
    refreshAccent();
}

void PlaybackBarLargeArtworkOverlay::refreshContent()
{
    AlbumArtworkThumb::Inputs inputs;
    inputs.album = artworkSummary();
    inputs.cornerRadius = 6;
    inputs.displayTier = AlbumArtworkDisplayTier::fullOnly;
    if (!m_thumb || m_thumb->inputs().album.albumKey != inputs.album.albumKey) {
        if (m_thumb)
            m_thumb->disappear();
        m_thumb = std::make_unique<AlbumArtworkThumb>(m_environment.artworkLoader(), m_environment.chromeArtwork(), inputs);
        connect(m_thumb.get(), &AlbumArtworkThumb::changed, m_cardWidget, qOverload<>(&QWidget::update));
        m_thumb->appear();
    }
    m_title->setFullText(m_track.title);
    m_artist->setText(m_track.artist);
    m_artist->setAccessibleName(m_track.artist);
    const QString album = overlayAlbumSummary().album;
    m_album->setText(album);
    m_album->setAccessibleName(album);
    const std::optional<QString> facts = trackMetadataLine(m_track);
    m_facts->setText(facts.value_or(QString()));
    m_facts->setVisible(facts.has_value());
    m_cardWidget->update();
    fitCard();
}

void PlaybackBarLargeArtworkOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitCard();
}

bool PlaybackBarLargeArtworkOverlay::event(QEvent* event)
{
    // The card's text changed size (a new font or title): fitted again before the frame places it.
    if (event->type() == QEvent::LayoutRequest)
        fitCard();
    return CardOverlay::event(event);
}

void PlaybackBarLargeArtworkOverlay::setArtSide(int side)
{
    m_artSide = side;
    m_cardWidget->artStage->setFixedSize(side, side);
    // In the card's top trailing corner, which the full-size artwork fills; an artwork a little
    // smaller would end under the button, so there it keeps to the artwork's corner instead.
    const int cornerX = cardWidth - kLargeCardPad - m_close->width();
    const int artRight = kLargeCardPad + (cardWidth - 2 * kLargeCardPad - side) / 2 + side; // centred as the layout centres it
    const bool overArtwork = artRight > cornerX;
    m_close->move(overArtwork ? artRight - m_close->width() : cornerX, kLargeCardPad);
}

// The card keeps its width, so its other lines stay as they are; the artwork (centred) and then the
// title give up the height the overlay lacks. Weighed without touching the title: a changed text
// would ask for another layout, and with it for this fit again.
void PlaybackBarLargeArtworkOverlay::fitCard()
{
    const int textWidth = cardWidth - 2 * kLargeCardPad;
    const int laidOut = m_cardWidget->hasHeightForWidth() ? m_cardWidget->heightForWidth(cardWidth)
                                                          : m_cardWidget->sizeHint().height();
    // Everything but the artwork and the title.
    const int rest = laidOut - m_artSide - m_title->heightForWidth(textWidth);
    const int room = height() - 2 * cardMargin;
    int lines = titleLines;
    int side = room - rest - m_title->heightForLines(textWidth, lines);
    while (side < minimumArtworkSide && lines > 1) {
        --lines;
        side = room - rest - m_title->heightForLines(textWidth, lines);
    }
    m_title->setMaximumLines(lines);
    setArtSide(std::clamp(side, smallestArtworkSide, int(artworkSide)));
    placeCard();
}

void PlaybackBarLargeArtworkOverlay::refreshTheme()
{
    const ThemeTokens& tokens = m_environment.theme().tokens();
    const bool isDark = dark();
    setScrimColor(withOpacity(tokens.background, isDark ? 0.5 : 0.36));
    const auto paint = [](QWidget* label, const QColor& color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    };
    paint(m_heading, tokens.muted);
    paint(m_title, tokens.foreground);
    paint(m_facts, withOpacity(tokens.muted, 0.9));
    m_artist->setLook(ThemeAssets::uiFont(20), tokens.accent);
    m_album->setLook(ThemeAssets::uiFont(11), tokens.muted);
    m_close->setColor(tokens.muted);
    // Over the artwork's corner, the cross cut out of the disc would show the artwork (a muted disc
    // on red art reads at 1.7:1): it shows the card's surface, which the muted ink is made to read on.
    m_close->setBacking(tokens.surface);
    CardActionButton::Look soft;
    soft.font = ThemeAssets::uiFont(13, QFont::Medium);
    soft.fill = tokens.accentSelectionBackground;
    // The accent moved until the label reads on its fill over the card at 4.5:1.
    soft.foreground = ReadableLink::readableOn(tokens.accent, ReadableLink::composited(soft.fill, tokens.background), tokens.accent, 4.8);
    soft.border = withOpacity(tokens.accent, isDark ? 0.26 : 0.22);
    soft.horizontalInset = 12;
    soft.verticalInset = 4;
    soft.cornerRadius = 6;
    soft.pressedOpacity = 0.88;
    m_openAlbum->setLook(soft);
    setCardShadow({32, QPointF(0, 16), QColor(0, 0, 0, int((isDark ? 0.38 : 0.16) * 255)), 12});
    m_cardWidget->update();
}

void PlaybackBarLargeArtworkOverlay::refreshBlur()
{
    const QString albumKey = artworkSummary().albumKey;
    const QString key = albumKey + u'|' + QString::number(m_environment.model().indexing.artworkRevision());
    if (key == m_blurKey)
        return;
    m_blurKey = key;
    if (const auto cached = largeArtworkBlurCache().constFind(key); cached != largeArtworkBlurCache().constEnd()) {
        m_blur = *cached;
        m_cardWidget->update();
        return;
    }
    const std::shared_ptr<ArtworkCache> cache = m_environment.model().artworkCache();
    if (!cache) {
        m_blur = QImage();
        m_cardWidget->update();
        return;
    }
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        const QImage blurred = watcher->result();
        // Only a copy of real artwork is kept: artwork cached later gets its copy then.
        if (!blurred.isNull())
            largeArtworkBlurCache().insert(key, blurred);
        if (key != m_blurKey)
            return;
        m_blur = blurred;
        m_cardWidget->update();
    });
    watcher->setFuture(runOnPool(largeArtworkPool(), [cache, albumKey] { return makeLargeArtworkBlur(cache, albumKey); }));
}

void PlaybackBarLargeArtworkOverlay::refreshAccent()
{
    const ColorScheme scheme = m_environment.theme().colorScheme();
    const QString cacheKey = artworkSummary().albumKey;
    const QString key = cacheKey + u'|' + QString::number(m_environment.model().indexing.artworkRevision()) + u'|'
        + (scheme == ColorScheme::Dark ? u"dark"_qs : u"light"_qs);
    if (key == m_accentKey)
        return;
    m_accentKey = key;
    const quint64 generation = ++m_accentGeneration;
    const std::shared_ptr<ArtworkCache> cache = m_environment.model().artworkCache();
    const QString albumKey = overlayAlbumSummary().albumKey;
    auto* watcher = new QFutureWatcher<std::optional<QColor>>(this);
    connect(watcher, &QFutureWatcher<std::optional<QColor>>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_accentGeneration)
            return; // a newer key runs
        m_accent = watcher->result();
        m_cardWidget->update();
        Q_EMIT accentSettled();
    });
    // The cached bytes are read on the pool too: the disk is no work for the main thread.
    watcher->setFuture(runOnPool(largeArtworkPool(), [cache, albumKey, scheme, cacheKey] {
        const std::optional<QByteArray> bytes = cache ? cache->cachedImageData(albumKey) : std::nullopt;
        return ArtworkAccentExtractor::shared().accentSync(bytes, scheme, cacheKey);
    }));
}

void PlaybackBarLargeArtworkOverlay::goToArtist()
{
    m_environment.model().openArtistDetail(m_track.artist);
    dismiss();
}

void PlaybackBarLargeArtworkOverlay::goToAlbum()
{
    LibraryModel& model = m_environment.model();
    const AlbumSummary album = model.browseAlignedArtworkAlbum(m_track);
    model.openAlbumDetail(ArtworkKey::from(album));
    dismiss();
}

} // namespace kavro
