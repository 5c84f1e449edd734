/*
 * Lays out a recycled grid of tag tiles in one of two shapes: a headline over a single section, or
 * a favourites header, a pinned section, a divider, a title and the main section. Changes of
 * lists, tile size, width or scroll offset end in relayout, which sizes the headline, computes
 * positions in document coordinates, sets the scroll range, moves the fixed children and then
 * fills the rows that meet the view. Rows and tiles are numbered straight across both sections,
 * and keys, live rows and the scroll pin share that numbering. Changes that can move tags between
 * rows drop the live rows first.
 */
#include "KavroApp/Tags/TagGridView.h"
#include "KavroApp/Chrome/DisabledLook.h"

#include "KavroApp/Browse/BrowseGridLiveScrollPin.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"
#include "KavroApp/Browse/BrowseSectionSurface.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Artists/RoundGridKeys.h"
#include "KavroApp/Tags/TagGridViewport.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <cmath>
#include <QAbstractButton>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

namespace kavro {

const QString TagGridView::tileSizeSettingsKey = QStringLiteral("browseTagGridPreferredTileSize");
const QString TagGridView::favouriteSectionVisibleSettingsKey = QStringLiteral("genresFavouriteSectionVisible");

namespace {

// Read here but not written: the value picks the bottom padding, so a change of it re-lays the
// grid.
const QString tagGridBarStyleKey = QStringLiteral("playbackBarStyle");
constexpr double kDividerOpacity = 0.35;
constexpr int kChevronSide = 20;

QString composerCountSubtitle(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 composer") : QStringLiteral("%1 composers").arg(count);
}

// One line of themed text: the favourites' label and the "All genres" title.
class TagGridText final : public QWidget {
public:
    TagGridText(QString text, QFont font, QWidget* parent) : QWidget(parent), m_text(std::move(text)), m_font(std::move(font))
    {
        // Mouse events fall through to what lies beneath, so the text never takes a click or hover
        // from the grid.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(m_text);
    }
    int lineHeight() const
    {
        const QFontMetricsF metrics(m_font);
        // Rounded up so that a fractional line box is not clipped: 17.3 gives 18.
        return int(std::ceil(metrics.ascent() + metrics.descent() + metrics.leading()));
    }
    const QString& text() const noexcept { return m_text; }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(m_font);
        painter.setPen(m_color);
        // Elided at paint time from the full text, so widening the widget brings the cut letters
        // back and the accessible name stays whole.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
};

// The favourites header's fold button: a chevron up while the favourites show, down while folded.
class FavouriteFoldButton final : public QAbstractButton {
public:
    explicit FavouriteFoldButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("favouriteGenresFold"));
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        resize(kChevronSide, kChevronSide);
    }
    void setUnfolded(bool unfolded)
    {
        m_unfolded = unfolded;
        // The label names what a click will do, not the present state: an unfolded section offers
        // to hide.
        const QString label = unfolded ? QStringLiteral("Hide favourite genres") : QStringLiteral("Show favourite genres");
        setToolTip(label);
        setAccessibleName(label);
        update();
    }
    QString symbol() const { return m_unfolded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"); }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(enabledOpacity(*this));
        const int side = ThemeStyles::metrics(TextStyle::Caption).pixelSize;
        const QPixmap glyph = ThemeAssets::symbolPixmap(symbol(), side, m_color, devicePixelRatioF());
        // The glyph is asked for at the screen's pixel ratio and its whole pixmap is drawn into a
        // square of logical size, so it keeps its size on dense screens.
        painter.drawPixmap(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), glyph,
                           QRectF(glyph.rect()));
    }

private:
    bool m_unfolded = true;
    QColor m_color;
};

// "Favourite genres" and the fold button, on the page's background.
class FavouriteGenresHeader final : public QWidget {
public:
    explicit FavouriteGenresHeader(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("favouriteGenresHeader"));
        // The header is raised above the cells, so it must be opaque; setTokens keeps the
        // palette's Window role on the page colour for this fill.
        setAutoFillBackground(true);
        m_label = new TagGridText(QStringLiteral("Favourite genres"),
                                  ThemeStyles::font(TextStyle::Subheadline, QFont::DemiBold), this);
        m_fold = new FavouriteFoldButton(this);
    }
    // The taller of the text line and the chevron, so neither is cut when the font is small or
    // large.
    double contentHeight() const { return std::max(m_label->lineHeight(), kChevronSide); }
    double totalHeight() const { return TagGridView::kHeaderTop + contentHeight() + TagGridView::kHeaderBottom; }
    FavouriteFoldButton& fold() const noexcept { return *m_fold; }
    void setTokens(const ThemeTokens& tokens)
    {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, tokens.background);
        setPalette(palette);
        m_label->setColor(tokens.muted);
        m_fold->setColor(tokens.muted);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int top = int(TagGridView::kHeaderTop);
        const int content = int(std::ceil(contentHeight()));
        // Leaves 8 points between text and chevron: at width 300 the label gets 272 and the
        // chevron starts at 280. The max keeps a very narrow header from giving a negative width.
        m_label->setGeometry(0, top, std::max(0, width() - kChevronSide - 8), content);
        m_fold->move(width() - kChevronSide, top + (content - kChevronSide) / 2);
    }

private:
    TagGridText* m_label;
    FavouriteFoldButton* m_fold;
};

class TagGridDivider final : public QWidget {
public:
    explicit TagGridDivider(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

} // namespace

// The model, settings and scheduler are dereferenced at once and must be set; the engine and
// environment may be null and are tested before use. m_art and m_cellLook read m_config, so
// m_config must be declared ahead of them. m_owns starts as a callable that answers false, so it
// can be called without a test.
TagGridView::TagGridView(BrowseTagsServices services, BrowseTagsConfig config, BrowseTagsPlayActions actions,
                         QWidget* parent)
    : QAbstractScrollArea(parent),
      m_model(*services.model),
      m_settings(*services.settings),
      m_scheduler(*services.scheduler),
      m_engine(services.engine),
      m_environment(services.environment),
      m_config(std::move(config)),
      m_actions(std::move(actions)),
      m_art(TagTileArtwork::Look::of(m_config)),
      m_cellLook(m_config.showsGenrePinning ? TagGridCell::Look::genreCell : TagGridCell::Look::tagButton),
      m_owns([] { return false; })
{
    // Built before the rest of the body because packingWidth and applyLayout reach the width
    // policy through it.
    m_viewport = std::make_unique<TagGridViewport>(*this, m_model, m_environment, m_scheduler);
    setObjectName(usesCircularLayout() ? QStringLiteral("composersGrid") : QStringLiteral("genresGrid"));
    RoundGridSectionViewport::setUpScrollArea(*this);
    const auto inset = [this](int bottom) { setViewportMargins(0, 0, 0, bottom); };
    // The signal reports later changes only, so the present inset is applied by hand first.
    inset(FloatingPlaybackBarInset::shared().bottom());
    connect(&FloatingPlaybackBarInset::shared(), &FloatingPlaybackBarInset::bottomChanged, this, inset);

    // A missing, zero or negative stored size leaves m_layoutTileSize at its initial value.
    if (const auto stored = m_settings.doubleValue(tileSizeSettingsKey); stored && *stored > 0)
        m_layoutTileSize = *stored;

    if (usesCircularLayout()) {
        BrowseHeadlineTitleRow::Inputs headline;
        headline.title = m_config.title.isEmpty() ? QStringLiteral("Composers") : m_config.title;
        headline.titleSize = 34;
        headline.subtitle = composerCountSubtitle(0);
        headline.onPlay = [this] { m_actions.playHeadline(); };
        headline.onShuffle = [this] { m_actions.shuffleHeadline(); };
        // The headline starts with a count of zero and playback off; setLists turns it on once
        // there are tags.
        headline.playbackEnabled = false;
        headline.showsMenu = false;
        MotionPreference& motion = services.motion ? *services.motion : MotionPreference::system();
        m_headline = new BrowseHeadlineTitleRow(headline, motion, viewport());
    } else {
        auto* header = new FavouriteGenresHeader(viewport());
        m_favouriteHeader = header;
        m_favouriteToggle = &header->fold();
        header->fold().setUnfolded(favouriteSectionVisible());
        // The click only writes the setting. The valueChanged handler below then turns the chevron
        // and re-lays the grid, so a change made elsewhere takes the same path.
        connect(m_favouriteToggle, &QAbstractButton::clicked, this,
                [this] { setFavouriteSectionVisible(!favouriteSectionVisible()); });
        m_divider = new TagGridDivider(viewport());
        m_allTitle = new TagGridText(QStringLiteral("All genres"), ThemeStyles::font(TextStyle::Title3, QFont::DemiBold),
                                     viewport());
        m_allTitle->setObjectName(QStringLiteral("allGenresTitle"));
        // All three stay hidden until relayoutNow has decided which of them the lists and the
        // favourites flag call for.
        header->hide();
        m_divider->hide();
        m_allTitle->hide();
    }
    m_fade = browseScrollBottomFade(viewport(), BrowseContentBottomScrollFade::Canvas::background);
    viewport()->setAccessibleName(usesCircularLayout() ? QStringLiteral("Composers") : QStringLiteral("Genres"));
    makeKeys();

    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == tileSizeSettingsKey) {
            const double stored = m_settings.doubleValue(tileSizeSettingsKey).value_or(kDefaultTileSize);
            // This test also ends the echo of the grid's own write: scheduleLayoutTileSize stores
            // the settled size in m_layoutTileSize before it writes the setting, so the difference
            // is zero here. A size that came from the settings is not written back, hence the
            // false.
            if (std::abs(stored - m_layoutTileSize) > 0.001)
                scheduleLayoutTileSize(stored, false);
        } else if (key == favouriteSectionVisibleSettingsKey) {
            // The header is null in the headline layout, where the cast gives null and the fold is
            // skipped.
            if (auto* header = dynamic_cast<FavouriteGenresHeader*>(m_favouriteHeader))
                header->fold().setUnfolded(favouriteSectionVisible());
            m_rows.dropAll(); // the rows after the fold move
            relayout();
        } else if (key == tagGridBarStyleKey) {
            relayout();
        }
    });
    if (m_engine)
        connect(m_engine, &PlaybackEngine::currentTrackChanged, this, &TagGridView::relayout);
    // Connected late on purpose of order: setTokens uses m_fade and m_keys without a test, so both
    // must exist before a theme can arrive. The second callback does nothing because this grid
    // draws no skeleton of its own.
    if (m_environment)
        m_environment->followThemeAndSkeletons(
            this, [this](const ThemeTokens& tokens) { setTokens(tokens); }, [](bool) {});
    // The first relayout needs a tile size and column count. There are no live rows yet, so the
    // metrics are stored directly instead of going through applyLayout.
    m_layout = ArtistGridMetrics::compute(packingWidth(), m_layoutTileSize);
    relayout();
}

TagGridView::~TagGridView() = default;

// ---- Inputs ----

void TagGridView::setLists(const QList<BrowseTagSummary>& pinned, const QList<BrowseTagSummary>& unpinned)
{
    m_sections[0].tags = pinned;
    m_sections[1].tags = unpinned;
    // The headline layout never shows the pinned section, so the count and the playback buttons
    // follow the unpinned list alone.
    if (m_headline) {
        m_headline->setSubtitle(composerCountSubtitle(unpinned.size()));
        m_headline->setPlaybackEnabled(!unpinned.isEmpty());
    }
    // Cells are rebound from the pool: the pin state and the tags of every row may have moved.
    m_rows.dropAll();
    relayout();
}

void TagGridView::setShowsFavouriteSection(bool shows)
{
    if (shows == m_showsFavouriteSection)
        return;
    m_showsFavouriteSection = shows;
    m_rows.dropAll();
    relayout();
}

void TagGridView::setOwnsNavigationChrome(std::function<bool()> owns)
{
    // An empty function is swapped for one that answers false, which keeps m_owns callable at all
    // times.
    m_owns = owns ? std::move(owns) : [] { return false; };
}

bool TagGridView::ownsNavigationChrome() const { return m_owns(); }

bool TagGridView::favouriteSectionVisible() const
{
    // A setting that was never stored counts as visible.
    return m_settings.boolValue(favouriteSectionVisibleSettingsKey).value_or(true);
}

void TagGridView::setFavouriteSectionVisible(bool visible)
{
    m_settings.setBool(favouriteSectionVisibleSettingsKey, visible); // the settings' change re-lays the grid
}

// ---- Tile size and width ----

void TagGridView::scheduleLayoutTileSize(double size, bool writeThrough)
{
    // The width policy hands back the size to use, and everything below works from that settled
    // value rather than from the one asked for.
    widthPolicy().scheduleLayoutTileSize(size, [this, writeThrough](double settled) {
        const bool changed = std::abs(settled - m_layoutTileSize) > 0.001;
        // Must be stored before the setting is written, or the valueChanged handler would see a
        // difference and schedule the same size again.
        m_layoutTileSize = settled;
        if (writeThrough)
            m_settings.setDouble(tileSizeSettingsKey, settled);
        applyLayout();
        // Emitted after applyLayout, so the new layout has already been asked for when listeners
        // run, and only for a change above 0.001.
        if (changed)
            Q_EMIT layoutTileSizeChanged(settled);
    });
}

void TagGridView::activateTagViewportFromAuthority(const QString& reason)
{
    widthPolicy().activateViewportFromAuthority(reason);
}

void TagGridView::flushTagViewportWidthAfterLiveResize() { widthPolicy().flushViewportWidthAfterLiveResize(); }

RoundGridViewport& TagGridView::widthPolicy() const { return m_viewport->policy(); }

double TagGridView::packingWidth() const { return m_viewport->policy().coalescedViewportWidth(kFallbackWidth); }

void TagGridView::packingWidthChanged() { applyLayout(); }

void TagGridView::applyLayout()
{
    // Reads m_layout when called, not when created, so it relies on repack having stored the new
    // metrics before it visits the cells.
    const auto resize = [this](TagGridCell* cell) { cell->setDiameter(m_layout.tileSize); };
    if (m_rows.repack(m_layout, m_viewport->layout(kFallbackWidth), resize))
        ++m_repackCount;
    // Runs even when nothing was repacked, since a change of height alone still alters the scroll
    // range and the rows in view.
    relayout();
}

// ---- Geometry ----

double TagGridView::rowHeight() const
{
    // Each row in both sections has this same height, which is what lets rowTop and syncLiveRows
    // find rows by arithmetic.
    return TagGridCell::tileHeight(m_layout.tileSize, TagGridCell::artToCaption(m_cellLook, m_art));
}

qint64 TagGridView::sectionRows(qint64 count) const
{
    const qint64 columns = std::max<qint64>(m_layout.columnCount, 1);
    // Division rounded up: 11 tags in 4 columns give 14 / 4 = 3 rows, and no tags give 0. The max
    // covers a layout without columns.
    return (count + columns - 1) / columns;
}

double TagGridView::sectionHeight(qint64 rows) const
{
    // Spacing lies between rows only: 3 rows of 200 with 16 between them take 632. An empty
    // section takes nothing.
    return rows > 0 ? double(rows) * rowHeight() + double(rows - 1) * m_layout.rowSpacing : 0;
}

double TagGridView::bottomInset() const
{
    const bool compact = m_settings.stringValue(tagGridBarStyleKey) == QStringLiteral("compact");
    // The compact padding needs both the compact style and a current track, which is why track
    // changes are connected to relayout.
    const double bar = compact && m_engine && m_engine->currentTrack() ? kCompactBarPadding : kDefaultBarPadding;
    return usesCircularLayout() ? bar : kGenreBottomExtra + bar;
}

// Walks down the page with y and records tops in document coordinates; the scroll offset is taken
// off later. The headline must already have its size, as its height is read here.
void TagGridView::computeGeometry()
{
    Section& pinned = m_sections[0];
    Section& main = m_sections[1];
    double y = kTopPadding;
    if (m_headline) {
        pinned.shown = false;
        main.shown = true;
        main.top = y + kHeadlineTop + m_headline->height() + kHeadlineBottom;
        main.firstRow = 0;
        main.rows = sectionRows(main.tags.size());
        y = main.top + sectionHeight(main.rows);
    } else {
        // A stack of at most five blocks, 16 apart.
        bool first = true;
        // Puts the gap before each block except the first and returns the block's top. After a
        // 30-point block at y, the next one starts at y + 46.
        const auto place = [&](double height) {
            if (!first)
                y += kSectionSpacing;
            first = false;
            const double top = y;
            y += height;
            return top;
        };
        const bool favourites = m_showsFavouriteSection;
        const bool unfolded = favouriteSectionVisible();
        auto* header = static_cast<FavouriteGenresHeader*>(m_favouriteHeader);
        if (favourites)
            m_headerTop = place(header->totalHeight());
        // Folding or an empty list hides the pinned rows but not the header, so the fold button
        // stays within reach.
        pinned.shown = favourites && unfolded && !pinned.tags.isEmpty();
        pinned.firstRow = 0;
        pinned.rows = pinned.shown ? sectionRows(pinned.tags.size()) : 0;
        if (pinned.shown)
            pinned.top = place(sectionHeight(pinned.rows));
        main.shown = !main.tags.isEmpty();
        // A hidden pinned section has zero rows, so the numbering has no hole: 10 pinned tags in 4
        // columns take rows 0 to 2 and the main section starts at row 3, but at row 0 when folded.
        main.firstRow = pinned.rows;
        main.rows = main.shown ? sectionRows(main.tags.size()) : 0;
        if (main.shown) {
            if (favourites) {
                // The block is the one-point line plus, when unfolded, kDividerTop of air above
                // it. place returns the top of the block, so the same air is added again to reach
                // the line itself.
                m_dividerTop = place((unfolded ? kDividerTop : 0) + 1) + (unfolded ? kDividerTop : 0);
                // Built like the divider: the extra space counts towards the block's height, and
                // the text starts below it.
                m_titleTop = place(kSectionTitleTop + static_cast<TagGridText*>(m_allTitle)->lineHeight())
                    + kSectionTitleTop;
            }
            main.top = place(sectionHeight(main.rows));
        }
    }
    // The inset is part of the document, so the last row can be scrolled clear of the bottom edge.
    m_documentHeight = y + bottomInset();
}

qint64 TagGridView::rowCount() const { return m_sections[0].rows + m_sections[1].rows; }

const TagGridView::Section* TagGridView::sectionOfRow(qint64 row) const
{
    for (const Section& section : m_sections)
        if (section.shown && row >= section.firstRow && row < section.firstRow + section.rows)
            return &section;
    return nullptr;
}

double TagGridView::rowTop(qint64 row) const
{
    const Section* section = sectionOfRow(row);
    // A row outside the shown sections gives 0, the same value as the top of the page, so callers
    // should pass only rows that exist.
    if (!section)
        return 0;
    return section->top + double(row - section->firstRow) * (rowHeight() + m_layout.rowSpacing);
}

double TagGridView::documentHeight() const { return m_documentHeight; }

qint64 TagGridView::firstTileOf(const Section& section) const
{
    // Compares addresses, so it must be given an element of m_sections and not a copy. With 10
    // pinned tags shown the main section starts at tile 10; with them hidden it starts at 0.
    return &section == &m_sections[1] && m_sections[0].shown ? m_sections[0].tags.size() : 0;
}

qint64 TagGridView::tileCount() const
{
    qint64 count = 0;
    for (const Section& section : m_sections)
        if (section.shown)
            count += section.tags.size();
    return count;
}

std::pair<const TagGridView::Section*, qint64> TagGridView::tileAt(qint64 index) const
{
    for (const Section& section : m_sections) {
        if (!section.shown)
            continue;
        // With 10 pinned tags shown, index 12 misses the pinned section and becomes local tile 2
        // of the main one. An index out of range ends in a null section and -1.
        const qint64 local = index - firstTileOf(section);
        if (local >= 0 && local < section.tags.size())
            return {&section, local};
    }
    return {nullptr, -1};
}

// The callbacks look up the sections and the column count at each call, so one RoundGridKeys
// serves through changes of lists, folding and width.
void TagGridView::makeKeys()
{
    const auto columns = [this] { return std::max<qint64>(m_layout.columnCount, 1); };
    RoundGridKeys::Tiles tiles;
    tiles.count = [this] { return tileCount(); };
    tiles.name = [this](qint64 i) {
        const auto [section, local] = tileAt(i);
        return section ? section->tags.at(local).name : QString();
    };
    tiles.rowOf = [this, columns](qint64 i) {
        const auto [section, local] = tileAt(i);
        // Counted from the section's own first tile, because the pinned section may end in a short
        // row. With 10 pinned tags in 4 columns, tile 12 is local 2 and lies in row 3 + 0.
        return section ? section->firstRow + local / columns() : -1;
    };
    tiles.rowStart = [this, columns](qint64 row) -> qint64 {
        const Section* section = sectionOfRow(row);
        // The reverse of rowOf: in the same example row 4 starts at tile 10 + (4 - 3) * 4 = 14.
        return section ? firstTileOf(*section) + (row - section->firstRow) * columns() : -1;
    };
    tiles.revealRow = [this](qint64 row) {
        revealGridRow(*verticalScrollBar(), rowTop(row), rowHeight(), bottomInset(), viewport()->height());
    };
    tiles.liveCell = [this, columns](qint64 i) -> QAbstractButton* {
        const auto [section, local] = tileAt(i);
        const auto* cells = section ? m_rows.cellsOfRow(section->firstRow + local / columns()) : nullptr;
        // Null when the tile's row is not live; the size test covers a row that holds fewer cells
        // than there are columns.
        return cells && size_t(local % columns()) < cells->size() ? (*cells)[size_t(local % columns())] : nullptr;
    };
    tiles.firstInView = [this]() -> qint64 {
        const QList<qint64> live = m_rows.rowIndices();
        for (qint64 row : live)
            if (const Section* section = sectionOfRow(row); section && rowTop(row) + rowHeight() / 2 >= verticalScrollBar()->value())
                return firstTileOf(*section) + (row - section->firstRow) * std::max<qint64>(m_layout.columnCount, 1);
        return -1;
    };
    m_keys = new RoundGridKeys(*this, std::move(tiles), usesCircularLayout() ? RoundGridKeys::Art::round : RoundGridKeys::Art::rounded);
}

void TagGridView::relayout()
{
    // A relayout asked for by this one (a scroll its range moved, an animation's first value) runs
    // once it is over, never inside it.
    m_passes.run(0, [this] { relayoutNow(); });
}

void TagGridView::relayoutNow()
{
    const double band = m_layout.rowWidth();
    const int bandWidth = int(std::floor(band));
    if (m_headline && bandWidth != m_headlineHeightWidth) { // measuring the title is the dear part of a pass
        m_headlineHeightWidth = bandWidth;
        // Must come before computeGeometry, which places the section under the headline's height.
        m_headline->resize(bandWidth, m_headline->heightForWidth(bandWidth));
    }
    computeGeometry();
    QScrollBar* bar = verticalScrollBar();
    // Content shorter than the view gives a range of zero instead of a negative one.
    bar->setRange(0, std::max(0, int(std::ceil(m_documentHeight)) - viewport()->height()));
    bar->setPageStep(viewport()->height());
    // Read after setRange, which may have pulled the value back to a smaller maximum; the children
    // below are placed by the corrected offset.
    const int scroll = bar->value();
    const int left = int(std::lround(m_layout.horizontalPadding));
    if (m_headline)
        m_headline->move(left, int(kTopPadding + kHeadlineTop) - scroll);
    if (m_favouriteHeader) {
        const bool favourites = m_showsFavouriteSection;
        const bool divided = favourites && m_sections[1].shown;
        auto* header = static_cast<FavouriteGenresHeader*>(m_favouriteHeader);
        header->setVisible(favourites);
        m_divider->setVisible(divided);
        m_allTitle->setVisible(divided);
        if (favourites)
            header->setGeometry(left, int(std::lround(m_headerTop)) - scroll, bandWidth,
                                int(std::ceil(header->totalHeight())));
        if (divided) {
            m_divider->setGeometry(left, int(std::lround(m_dividerTop)) - scroll, bandWidth, 1);
            m_allTitle->setGeometry(left, int(std::lround(m_titleTop)) - scroll, bandWidth,
                                    static_cast<TagGridText*>(m_allTitle)->lineHeight());
        }
    }
    syncLiveRows();
}

void TagGridView::syncLiveRows()
{
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    const double pitch = rowHeight() + m_layout.rowSpacing;
    // The rows of each section that meet the view, in the numbering across sections.
    std::vector<std::pair<qint64, qint64>> ranges;
    for (const Section& section : m_sections) {
        if (!section.shown)
            continue;
        // A section out of view yields a span whose first is greater than its last, and is left
        // out.
        const RowSpan span = rowsMeeting(top, bottom, section.top, section.rows, pitch);
        if (span.first <= span.last)
            ranges.emplace_back(section.firstRow + span.first, section.firstRow + span.last);
    }
    const qint64 columns = std::max<qint64>(m_layout.columnCount, 1);
    const QString pinSurface = livePinSurface();
    // Rows are reported and forgotten under this key, so a change of column count or tile size
    // starts a separate set.
    const BrowseGridLiveScrollPin::LayoutKey pinKey{columns, m_layout.tileSize};
    // Bound only while this grid owns the navigation chrome and is visible, so it is checked again
    // on each pass.
    BrowseGridLiveScrollPin::syncBinding(pinSurface, this, ownsNavigationChrome() && isVisible());
    BrowseGridLiveScrollPin::declareLayout(pinSurface, pinKey);
    // Rows leaving the view go before new ones are filled, so that takeCell can reuse their cells.
    m_rows.dropRowsUnless(
        [&](qint64 row, const auto&) {
            return std::any_of(ranges.begin(), ranges.end(), [row](const auto& r) { return row >= r.first && row <= r.second; });
        },
        [&](qint64 row, const auto& cells) { BrowseGridLiveScrollPin::forgetRow(pinSurface, pinKey, row, cells); });
    for (const auto& [firstRow, lastRow] : ranges) {
        // A range never crosses from one section to the other, so the section of its first row
        // holds for all of it.
        const Section* section = sectionOfRow(firstRow);
        for (qint64 index = firstRow; index <= lastRow; ++index) {
            const auto fill = [&](std::vector<TagGridCell*>& cells) {
                const qint64 start = (index - section->firstRow) * columns;
                // The last row may be short: 10 tags in 4 columns give row 2 the tiles 8 and 9
                // only.
                const qint64 end = std::min<qint64>(start + columns, section->tags.size());
                for (qint64 i = start; i < end; ++i)
                    cells.push_back(takeCell(section->tags[i]));
            };
            m_rows.showRow(index, fill, m_layout.horizontalPadding, m_layout.tileSize + m_layout.spacing,
                           int(std::lround(rowTop(index) - top)));
            // The pin is given the top in document coordinates, whereas showRow above takes it
            // relative to the view.
            if (const auto* cells = m_rows.cellsOfRow(index))
                BrowseGridLiveScrollPin::reportRow(pinSurface, pinKey, index, *cells, rowTop(index));
        }
    }
    // The header covers the rows scrolled under it.
    if (m_favouriteHeader && m_favouriteHeader->isVisible())
        m_favouriteHeader->raise();
    // New child widgets stack above older ones, so the order is restored on each pass: cells, then
    // the header, then the fade on top.
    m_fade->raise();
    // Last, because the key handling looks up live cells and these have just changed.
    m_keys->sync();
}

TagGridCell* TagGridView::takeCell(const BrowseTagSummary& tag)
{
    TagGridCell::Actions actions;
    // The name is copied into the callback, as the tag itself belongs to a list that setLists may
    // replace while the cell lives.
    actions.onSelect = [this, name = tag.name] { m_config.onSelect(name); };
    actions.onTogglePin = [this, name = tag.name] { m_config.onTogglePin(name); };
    // isPinned is not called on a surface without pinning.
    const bool pinned = m_config.showsGenrePinning && m_config.isPinned(tag.name);
    TagGridCell* cell = m_rows.takeSpare();
    if (!cell) {
        cell = new TagGridCell(m_cellLook, m_art, &m_model, m_engine, viewport(), &m_settings);
        RoundGridKeys::markCell(cell);
        // A new cell needs the stored theme, since setTokens could only reach the cells that
        // existed when it ran.
        cell->setTokens(m_tokens);
    }
    // Reused and new cells both pass through bind, which replaces the old tag, pin state, diameter
    // and actions together.
    cell->bind(tag, pinned, m_layout.tileSize, std::move(actions));
    return cell;
}

QList<TagGridCell*> TagGridView::cellsInView() const { return m_rows.cellsInView(); }

// ---- Theme, events ----

void TagGridView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    if (m_headline)
        m_headline->setTokens(tokens);
    if (auto* header = dynamic_cast<FavouriteGenresHeader*>(m_favouriteHeader))
        header->setTokens(tokens);
    // Scales the border's own alpha: a border at 0.8 is drawn at 0.28.
    if (auto* divider = dynamic_cast<TagGridDivider*>(m_divider))
        divider->setColor(withOpacity(tokens.border, tokens.border.alphaF() * kDividerOpacity));
    if (auto* title = dynamic_cast<TagGridText*>(m_allTitle))
        title->setColor(tokens.muted);
    m_fade->setTokens(tokens);
    m_rows.forEachCell([&tokens](TagGridCell* cell) { cell->setTokens(tokens); });
    m_keys->setAccent(tokens.accent);
    setBrowseSectionPalette(*this, tokens);
}

void TagGridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Only the composer grid tells the policy where it sits in the window.
    m_viewport->gridResized(*this, usesCircularLayout());
    applyLayout();
}

// The deltas are ignored; relayout places everything from the bar's absolute value, so rounding
// cannot add up over many scroll steps.
void TagGridView::scrollContentsBy(int, int) { relayout(); }

void TagGridView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // Told before applyLayout, which takes its packing width from the same policy.
    m_viewport->policy().appeared();
    applyLayout();
}

void TagGridView::keyPressEvent(QKeyEvent* event)
{
    // Keys the grid does not use fall back to the scroll area's own handling.
    if (!m_keys->keyPress(event))
        QAbstractScrollArea::keyPressEvent(event);
}

void TagGridView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    m_keys->focusIn();
}

void TagGridView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_keys->focusOut();
}

void TagGridView::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    // Gives up the pin at once, as no relayout need follow a hide; the next pass while visible
    // binds it again if the grid still owns the chrome.
    BrowseGridLiveScrollPin::unbind(this);
}

QString TagGridView::livePinSurface() const
{
    return m_config.title == u"Composers" ? QStringLiteral("composers") : QStringLiteral("genres");
}

} // namespace kavro
