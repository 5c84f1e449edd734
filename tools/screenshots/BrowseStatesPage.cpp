/*
 * Builds a fixed 1280x800 page of browsing states from live widgets set at hard-coded positions. A
 * fill step reads the theme's tokens and the library's album titles, then creates the samples as
 * children of the page. It runs once before the page is returned and again at each token change,
 * when the old children are deleted and the new ones shown. Whatever is added to the page
 * therefore has to be made in the fill step, or it is lost at the first theme switch.
 */
#include "BrowseStatesPage.h"

#include "KavroApp/AlbumGrid/AlbumGridSkeletonView.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/BrowseSkeleton.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace kavro {

namespace {

// Rows of coloured squares with the demo albums' titles: something to see through the fade and the bar.
class SampleContent final : public QWidget {
public:
    SampleContent(QStringList titles, ThemeTokens tokens, QWidget* parent)
        : QWidget(parent), m_titles(std::move(titles)), m_tokens(std::move(tokens))
    {
    }

protected:
    // Tiles stand 112 apart from x = 24, rows 130 apart (96 + 22 + 12) from y = 16. At 640 wide
    // five tiles fit, since a sixth would run from 584 to 680. A column must fit whole, but a row
    // needs only its top inside: at height 238 the second row starts at 146 and is cut by the
    // bottom edge.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(ThemeStyles::font(TextStyle::Callout));
        const int tile = 96, step = 112, captionHeight = 22;
        int index = 0;
        for (int y = 16; y < height(); y += tile + captionHeight + 12) {
            for (int x = 24; x + tile <= width(); x += step, ++index) {
                painter.setPen(Qt::NoPen);
                // The hue moves 37 degrees per tile so that neighbours differ, and wraps at 360:
                // index 10 gives 370 % 360 = 10 degrees. fromHsvF wants a fraction of 1, hence the
                // division.
                painter.setBrush(QColor::fromHsvF(float((index * 37) % 360) / 360.f, 0.55f, 0.85f));
                painter.drawRoundedRect(QRectF(x, y, tile, tile), 6, 6);
                painter.setPen(m_tokens.foreground);
                // The index runs on across rows and wraps round a short list. The numbered names
                // for an empty list also keep the modulo from dividing by zero.
                const QString title = m_titles.isEmpty() ? QStringLiteral("Album %1").arg(index + 1)
                                                         : m_titles.at(index % m_titles.size());
                painter.drawText(QRect(x, y + tile + 4, tile, captionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                 painter.fontMetrics().elidedText(title, Qt::ElideRight, tile));
            }
        }
    }

private:
    QStringList m_titles;
    ThemeTokens m_tokens;
};

// Paints the docked bar's surface fill.
class BarStrip final : public QWidget {
public:
    BarStrip(ThemeTokens tokens, ColorScheme scheme, QWidget* parent)
        : QWidget(parent), m_tokens(std::move(tokens)), m_scheme(scheme)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The settings are read at each paint, so a repaint picks up a change. The border line
        // follows the fill, which would otherwise paint over it.
        PlaybackBarSurfaceFill::paint(painter, rect(), PlaybackBarSurfaceFill::settings(SettingsStore::standard()),
                                      m_tokens, m_scheme);
        painter.setPen(m_tokens.border);
        painter.drawLine(0, 0, width(), 0);
    }

private:
    ThemeTokens m_tokens;
    ColorScheme m_scheme;
};

// The compact bar's capsule floating over the content, centred, 12 above the bottom.
class CompactCapsule final : public QWidget {
public:
    CompactCapsule(ThemeTokens tokens, ColorScheme scheme, QWidget* parent)
        : QWidget(parent), m_tokens(std::move(tokens)), m_scheme(scheme)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Both sizes follow from this widget's own width, so it must be as wide as the content
        // below it. In a 200-high widget the capsule's lower edge lies at y = 188.
        const double w = CompactPlaybackChrome::barWidth(width()), h = CompactPlaybackChrome::barHeight(width());
        const QRectF capsule((width() - w) / 2, height() - 12 - h, w, h);
        PlaybackBarMatchedCapsule::paint(painter, capsule, PlaybackBarSurfaceFill::settings(SettingsStore::standard()),
                                         m_tokens, m_scheme);
    }

private:
    ThemeTokens m_tokens;
    ColorScheme m_scheme;
};

// Sized to its text by hand, because no layout does it; the parent owns the label.
QLabel* pageCaption(const QString& text, const ThemeTokens& tokens, QWidget* parent, QPoint at)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(tokens.muted.name()));
    label->adjustSize();
    label->move(at);
    return label;
}

// The samples take the theme's tokens by value, as their hosts in the app hand them down: the page
// lays them out again in the new scheme at a light/dark switch, as those hosts give theirs the new tokens.
void fillBrowseStatesPage(QWidget* page, KavroApp& app)
{
    const ThemeTokens tokens = app.theme().tokens();
    const ColorScheme scheme = app.theme().colorScheme();
    // Motion reduced: the skeleton at rest and the empty states fully revealed, whatever the desktop says.
    static FixedMotionPreference stillMotion(true);
    // Static because the widgets handed these outlive this call. The ticker is declared last, as
    // it is built from the other two.
    static ManualClock stillClock;
    static BrowseSkeletonTicker stillTicker(stillClock, stillMotion);

    // The page fills itself with its Window colour, so a refill has to set this again for the new
    // scheme.
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, tokens.background);
    page->setPalette(palette);

    auto* skeleton = new AlbumGridSkeletonView(stillTicker, page);
    skeleton->setTokens(tokens);
    // The available width repeats the 640 of the geometry below; change both together.
    skeleton->setMetrics(AlbumGridMetrics::compute({.availableWidth = 640, .preferredTileSize = 160}));
    skeleton->setGeometry(0, 0, 640, 470);
    pageCaption(QStringLiteral("Album skeleton"), tokens, page, {24, 6});

    const QList<std::pair<BrowseEmptyStateContent, QRect>> empties{
        {BrowseEmptyStateContent::albumsEmptyLibrary(), QRect(640, 0, 640, 290)},
        {BrowseEmptyStateContent::albumsSearchMiss(), QRect(640, 290, 640, 290)},
    };
    for (const auto& [content, geometry] : empties) {
        auto* empty = new BrowseEmptyStateView(stillMotion, page);
        empty->setContent(content);
        empty->setTokens(tokens);
        empty->setGeometry(geometry);
    }

    QStringList titles;
    for (const AlbumSummary& album : app.library().albums())
        titles.append(album.album);

    // Docked bar: the content ends above the bar with the fade on its last 48 points.
    auto* docked = new SampleContent(titles, tokens, page);
    docked->setGeometry(0, 490, 640, 238);
    browseScrollBottomFade(docked, BrowseContentBottomScrollFade::Canvas::background)->setTokens(tokens);
    auto* bar = new BarStrip(tokens, scheme, page);
    bar->setGeometry(0, 728, 640, 72);
    pageCaption(QStringLiteral("Bottom fade and docked bar surface"), tokens, page, {24, 474});

    // Compact bar: the content runs under the floating capsule.
    auto* floating = new SampleContent(titles, tokens, page);
    floating->setGeometry(640, 600, 640, 200);
    browseScrollBottomFade(floating, BrowseContentBottomScrollFade::Canvas::background)->setTokens(tokens);
    auto* capsule = new CompactCapsule(tokens, scheme, page);
    // A sibling of the content with the same rectangle, made after it and so stacked above it.
    capsule->setGeometry(floating->geometry());
    pageCaption(QStringLiteral("Compact bar capsule"), tokens, page, {664, 584});
}

} // namespace

QWidget* makeBrowseStatesPage(KavroApp& app)
{
    // The QPointer turns null if the page is destroyed elsewhere, so the delete never meets a
    // dangling pointer. A new call invalidates the page returned before.
    static QPointer<QWidget> page;
    delete page;
    page = new QWidget;
    page->setWindowTitle(QStringLiteral("Kavro browse states"));
    page->setFixedSize(1280, 800);
    page->setAutoFillBackground(true);
    fillBrowseStatesPage(page, app);
    // With the page as context object, the connection ends when the page is deleted, so the
    // captured pointer cannot outlive it.
    QObject::connect(&app.theme(), &ThemeController::tokensChanged, page, [target = page.data(), &app] {
        // Direct children only: each takes its own descendants with it, and a recursive list would
        // delete those twice.
        qDeleteAll(target->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        fillBrowseStatesPage(target, app);
        // Children added to a parent that is already visible stay hidden until shown; on the first
        // fill, showing the page does this.
        for (QWidget* sample : target->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            sample->show();
    });
    return page;
}

} // namespace kavro
