/*
 * Shows the playlists as a scrolling grid of cards, with a guide in its place when there are none
 * and a skeleton when one is forced. Model signals lead to refresh, which picks the case;
 * layoutContent then computes row tops and heights into m_rows and sizes the canvas, and syncCards
 * builds cards just for rows that touch the viewport. Scrolling runs syncCards alone, so m_rows
 * must already fit the current playlists and width. Cards are kept by playlist id in m_cards and
 * reused from one sync to the next. Creating and renaming ask for a name first and then hand it to
 * the model.
 */
#include "KavroApp/Playlists/PlaylistListView.h"

#include "KavroApp/Playlists/PlaylistGridSkeletonView.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSkeleton.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Playlists/PlaylistCardView.h"
#include "KavroApp/Playlists/PlaylistContextMenu.h"
#include "KavroApp/Playlists/PlaylistGridDashedTile.h"
#include "KavroApp/Support/PageFocus.h"
#include "KavroApp/Support/PlaylistNamePrompt.h"
#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavro {

// Centres a column of at most kMaxColumnWidth in the surface, takes the side padding off it and
// splits the rest into equal cells. A negative width counts as 0.
PlaylistGridMetrics PlaylistGridMetrics::forWidth(double surfaceWidth)
{
    PlaylistGridMetrics m;
    const double column = std::min(std::max(0.0, surfaceWidth), kMaxColumnWidth);
    m.contentX = (std::max(0.0, surfaceWidth) - column) / 2 + kSidePadding;
    m.contentWidth = std::max(0.0, column - 2 * kSidePadding);
    // n cells have n - 1 gaps, so one spacing is added above and below the division. With two or
    // more columns a cell is thus at least kMinCellWidth wide; the forced single column may be
    // narrower, down to 0.
    m.columns = std::max(1, int(std::floor((m.contentWidth + kSpacing) / (kMinCellWidth + kSpacing))));
    m.cellWidth = (m.contentWidth - kSpacing * (m.columns - 1)) / m.columns;
    return m;
}

QString PlaylistListText::trackCountLabel(const Playlist& playlist, const QHash<qint64, qint64>& counts)
{
    const qint64 n = counts.value(playlist.id, 0);
    QString text = n == 1 ? QStringLiteral("1 track") : QString::number(n) + QStringLiteral(" tracks");
    if (playlist.isSmart())
        text += playlist.isLive ? QStringLiteral(" \u00B7 live") : QStringLiteral(" \u00B7 snapshot");
    return text;
}

namespace {

// Shared by the grid's tile and the guide's tile, so the two offer the same thing in the same
// words.
const QString kSmartTitle = QStringLiteral("Smart Playlist");
const QString kSmartSubtitle = QStringLiteral("Build from filters");
const QString kSmartSymbol = QStringLiteral("sparkles.rectangle.stack");

// The guide's icon: the note-list symbol on an accent-tinted rounded square.
class GuideIcon final : public QWidget {
public:
    explicit GuideIcon(QWidget* parent) : QWidget(parent) { setFixedSize(64, 64); }
    ThemeTokens tokens;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-point inset lets the 1-wide edge cover 0 to 1 and 63 to 64 exactly; on whole
        // coordinates half of it would be cut off by the widget's bounds.
        shape.addRoundedRect(QRectF(0.5, 0.5, 63, 63), 16, 16);
        p.fillPath(shape, tokens.accentSelectionBackground);
        p.setPen(QPen(withOpacity(tokens.accent, 0.35), 1));
        p.drawPath(shape);
        // (64 - 30) / 2 = 17 centres the 30-point symbol. The device pixel ratio is passed along
        // for the screen the widget is on.
        p.drawPixmap(QPointF(17, 17), ThemeAssets::symbolPixmap(QStringLiteral("music.note.list"), 30, tokens.accent,
                                                                devicePixelRatioF()));
    }
};

// Changes the text colour in a copy of the label's own palette, so its other roles stay as they
// were.
void setLabelColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

PlaylistListView::PlaylistListView(LibraryModel& model, ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* artwork,
                                   QWidget* parent)
    : QWidget(parent), m_model(model), m_loader(loader), m_artwork(artwork)
{
    setObjectName(QStringLiteral("PlaylistListView"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    buildTitleRow();
    outer->addWidget(m_titleRow);

    auto* body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName(QStringLiteral("PlaylistScroll"));
    // The cards are the Tab stops; the page scrolls to the one focused.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutContent sizes the canvas itself; a resizable scroll area would fit it to the viewport
    // and undo that height.
    m_scroll->setWidgetResizable(false);
    m_canvas = new QWidget;
    m_canvas->setObjectName(QStringLiteral("PlaylistGrid"));
    m_scroll->setWidget(m_canvas);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_canvas->setAutoFillBackground(false);
    m_skeleton = new PlaylistGridSkeletonView(PlaylistGridSkeletonView::kTileCount, body);
    m_stack->addWidget(m_scroll);
    m_stack->addWidget(m_skeleton);
    outer->addWidget(body, 1);

    const auto smart = [this] { newSmartPlaylist(); };
    m_gridTile = new PlaylistGridDashedTile(kSmartTitle, kSmartSubtitle, kSmartSymbol, smart, m_canvas);
    buildGuide();

    // Scrolling changes which rows are in view but not where they lie, so the cards are synced
    // without a new layout.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncCards(); });
    // The viewport narrows when the scroll bar comes: the columns follow its width.
    m_scroll->viewport()->installEventFilter(this);
    // Counts and covers are part of what a card shows, so they take the same full path as a change
    // of the list. The cards are reused by id, which keeps a refresh from rebuilding those still
    // in view.
    connect(&m_model, &LibraryModel::playlistsChanged, this, [this] { refresh(); });
    connect(&m_model, &LibraryModel::playlistTrackCountsByIdChanged, this, [this] { refresh(); });
    connect(&m_model, &LibraryModel::playlistCoverAlbumsByIdChanged, this, [this] { refresh(); });
    // The two conditions of ownsNavigationChrome change separately, so both the section and the
    // drill are watched.
    connect(&m_model, &LibraryModel::contentSectionChanged, this, [this] { updateChrome(); });
    connect(&m_model.navigation, &MainSurfaceNavigationStore::drillChanged, this, [this] { updateChrome(); });
    // Sets the first content case and lays it out from what the model already holds, without
    // waiting for a signal.
    refresh();
    updateChrome();
}

PlaylistListView::~PlaylistListView() = default;

// Returns null without an environment. The view is created without a parent, so the caller has to
// place it in a window or delete it. The skeleton flag is applied once here, and later theme and
// skeleton changes arrive through the two callbacks.
QWidget* PlaylistListView::make(BrowseEnvironment* environment)
{
    if (!environment)
        return nullptr;
    auto* view = new PlaylistListView(environment->model(), &environment->artworkLoader(), &environment->chromeArtwork());
    view->setForceBrowseSkeletons(environment->forceBrowseSkeletons());
    environment->followThemeAndSkeletons(
        view, [view](const ThemeTokens& tokens) { view->setTokens(tokens); },
        [view](bool force) { view->setForceBrowseSkeletons(force); });
    return view;
}

void PlaylistListView::registerSurface(BrowseSurfaceFactories& factories)
{
    factories.setSectionFactory(LibraryNavigation::Section::playlists, &PlaylistListView::make);
}

// True while the playlists section is open at its root; once something is drilled into, the title
// row is hidden and the window title is left to others.
bool PlaylistListView::ownsNavigationChrome() const
{
    return m_model.contentSection() == LibraryNavigation::Section::playlists && !m_model.navigation.drill();
}

// Must use the same width as layoutContent: syncCards turns a row of m_rows back into playlist
// indexes with this column count.
PlaylistGridMetrics PlaylistListView::metrics() const
{
    return PlaylistGridMetrics::forWidth(m_scroll->viewport()->width());
}

void PlaylistListView::buildTitleRow()
{
    m_titleRow = new QWidget(this);
    m_titleRow->setObjectName(QStringLiteral("PlaylistTitleRow"));
    auto* row = new QHBoxLayout(m_titleRow);
    row->setContentsMargins(24, 16, 24, 0);
    m_title = new QLabel(QStringLiteral("Playlists"), m_titleRow);
    m_title->setFont(ThemeStyles::font(TextStyle::Title, QFont::Bold));
    m_menuButton = new QToolButton(m_titleRow);
    m_menuButton->setObjectName(QStringLiteral("NewPlaylistMenuButton"));
    m_menuButton->setText(QStringLiteral("New Playlist"));
    m_menuButton->setAccessibleName(QStringLiteral("New Playlist"));
    m_menuButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setAutoRaise(true);
    auto* menu = new QMenu(m_menuButton);
    menu->setObjectName(QStringLiteral("NewPlaylistMenu"));
    menu->setTitle(QStringLiteral("New Playlist"));
    QAction* plain = menu->addAction(QStringLiteral("New Playlist"));
    plain->setObjectName(QStringLiteral("NewPlaylistAction"));
    // Queued, so the menu finishes handling the click before the name prompt opens; a direct call
    // would run the prompt from inside the menu's own signal.
    connect(plain, &QAction::triggered, this, [this] { newPlaylist(); }, Qt::QueuedConnection);
    QAction* smart = menu->addAction(QStringLiteral("New Smart Playlist\u2026"));
    smart->setObjectName(QStringLiteral("NewSmartPlaylistAction"));
    connect(smart, &QAction::triggered, this, [this] { newSmartPlaylist(); }, Qt::QueuedConnection);
    m_menuButton->setMenu(menu);
    row->addWidget(m_title);
    row->addStretch(1);
    row->addWidget(m_menuButton);
}

// Builds the guide once, as a child of the canvas, so it scrolls like the grid does. layoutContent
// shows, hides and places it; colours come later from setTokens, which finds the labels by the
// object names given here.
void PlaylistListView::buildGuide()
{
    m_guide = new QWidget(m_canvas);
    m_guide->setObjectName(QStringLiteral("EmptyPlaylistsGuide"));
    auto* column = new QVBoxLayout(m_guide);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(28);
    auto* header = new QVBoxLayout;
    header->setSpacing(12);
    auto* icon = new GuideIcon(m_guide);
    icon->setObjectName(QStringLiteral("GuideIcon"));
    auto* heading = new QLabel(QStringLiteral("Your playlists"), m_guide);
    heading->setObjectName(QStringLiteral("GuideHeading"));
    heading->setFont(ThemeStyles::font(TextStyle::Title2, QFont::DemiBold));
    auto* body = new QLabel(QStringLiteral("Save ordered collections or build smart playlists from rules \u2014 genre, "
                                           "rating, listen history, analyzed tempo, and mood."),
                            m_guide);
    body->setObjectName(QStringLiteral("GuideBody"));
    body->setWordWrap(true);
    body->setFont(ThemeStyles::font(TextStyle::Body));
    header->addWidget(icon);
    header->addWidget(heading);
    header->addWidget(body);
    column->addLayout(header);

    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    m_guideTile = new PlaylistGridDashedTile(kSmartTitle, kSmartSubtitle, kSmartSymbol, [this] { newSmartPlaylist(); }, m_guide);
    m_guideTile->setFixedWidth(160);
    // The height for a width of 160 is fixed by hand to match the fixed width, so the row layout
    // cannot stretch or squeeze the tile.
    m_guideTile->setFixedHeight(m_guideTile->heightForWidth(160));
    auto* text = new QWidget(m_guide);
    text->setMaximumWidth(300);
    auto* textColumn = new QVBoxLayout(text);
    textColumn->setContentsMargins(0, 8, 0, 0);
    textColumn->setSpacing(6);
    auto* start = new QLabel(QStringLiteral("Get started"), text);
    start->setObjectName(QStringLiteral("GuideStartHeading"));
    start->setFont(ThemeStyles::font(TextStyle::Subheadline, QFont::DemiBold));
    auto* hint = new QLabel(QStringLiteral("Create a smart playlist from filters, or use the toolbar to add a manual "
                                           "playlist you curate yourself."),
                            text);
    hint->setObjectName(QStringLiteral("GuideStartText"));
    hint->setWordWrap(true);
    hint->setFont(ThemeStyles::font(TextStyle::Subheadline));
    textColumn->addWidget(start);
    textColumn->addWidget(hint);
    textColumn->addStretch(1);
    row->addWidget(m_guideTile, 0, Qt::AlignTop);
    row->addWidget(text, 1, Qt::AlignTop);
    row->addStretch(0);
    column->addLayout(row);
    column->addStretch(1);
}

// Recolours what exists now and keeps the tokens, because syncCards hands m_tokens to cards it
// builds later.
void PlaylistListView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, tokens.background);
    setPalette(palette);
    setLabelColor(m_title, tokens.foreground);
    m_menuButton->setIcon(ThemeAssets::symbolIcon(QStringLiteral("plus"), tokens.foreground));
    QMenu* menu = m_menuButton->menu();
    // The actions are taken by position, so their order must stay as buildTitleRow adds them: the
    // plain playlist first, the smart one second.
    const QList<QAction*> actions = menu->actions();
    actions[0]->setIcon(ThemeAssets::symbolIcon(QStringLiteral("music.note.list"), tokens.foreground));
    actions[1]->setIcon(ThemeAssets::symbolIcon(QStringLiteral("sparkles.rectangle.stack"), tokens.foreground));
    m_gridTile->setTokens(tokens);
    m_guideTile->setTokens(tokens);
    m_skeleton->setTokens(tokens);
    if (auto* icon = m_guide->findChild<GuideIcon*>()) {
        icon->tokens = tokens;
        icon->update();
    }
    // These names and those below must match the ones set in buildGuide; a label renamed there has
    // to be renamed here too.
    for (const char* name : {"GuideHeading", "GuideStartHeading"})
        setLabelColor(m_guide->findChild<QLabel*>(QString::fromLatin1(name)), tokens.foreground);
    for (const char* name : {"GuideBody", "GuideStartText"})
        setLabelColor(m_guide->findChild<QLabel*>(QString::fromLatin1(name)), tokens.muted);
    for (const auto& [id, card] : m_cards)
        card->setTokens(tokens);
}

void PlaylistListView::setForceBrowseSkeletons(bool force)
{
    if (force == m_forceSkeletons)
        return;
    m_forceSkeletons = force;
    refresh();
}

void PlaylistListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

// Catches resizes of the viewport alone, which resizeEvent does not see: the view keeps its size
// when the scroll bar takes some of the width. The event is watched, not consumed.
bool PlaylistListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layoutContent();
    return QWidget::eventFilter(watched, event);
}

void PlaylistListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window title is set just for a visible view, so a call made before showing could not set
    // it; it is done again here.
    updateChrome();
    layoutContent();
}

void PlaylistListView::updateChrome()
{
    const bool owns = ownsNavigationChrome();
    m_titleRow->setVisible(owns);
    // A view that is its own window, or one not yet shown, leaves the title alone. Losing the
    // chrome does not restore an earlier title.
    if (owns && isVisible() && window() && window() != this)
        window()->setWindowTitle(QStringLiteral("Playlists"));
}

// Chooses the content case and lays it out again. A forced skeleton wins over both others, even
// when the model has playlists; otherwise an empty list shows the guide.
void PlaylistListView::refresh()
{
    m_contentCase = m_forceSkeletons ? ContentCase::skeleton
                                     : (m_model.playlists().isEmpty() ? ContentCase::guide : ContentCase::grid);
    m_stack->setCurrentWidget(m_contentCase == ContentCase::skeleton ? static_cast<QWidget*>(m_skeleton) : m_scroll);
    // Cards are refilled from the new lists by the sync; cards of playlists gone are retired there.
    layoutContent();
}

// Places the current case on the canvas from the top down, with height as the running bottom edge,
// then sizes the canvas to the sum and syncs the cards.
void PlaylistListView::layoutContent()
{
    // Behind the skeleton the old rows and cards are left as they are. Lifting it goes through
    // refresh, which comes back here with another case.
    if (m_contentCase == ContentCase::skeleton)
        return;
    const int viewportWidth = m_scroll->viewport()->width();
    const PlaylistGridMetrics m = PlaylistGridMetrics::forWidth(viewportWidth);
    const bool guide = m_contentCase == ContentCase::guide;
    m_guide->setVisible(guide);
    m_gridTile->setVisible(!guide);
    m_rows.clear();
    int height = int(PlaylistGridMetrics::kTopPadding);
    if (guide) {
        // The guide is at most 720 wide, and its height follows the wrapped text at that width but
        // is at least 376.
        const int width = int(std::min(m.contentWidth, 720.0));
        const int guideHeight = std::max(360 + 16, m_guide->layout()->hasHeightForWidth()
                                                        ? m_guide->layout()->heightForWidth(width)
                                                        : m_guide->sizeHint().height());
        m_guide->setGeometry(int(m.contentX), height, width, guideHeight);
        height += guideHeight;
    } else {
        const QList<Playlist>& playlists = m_model.playlists();
        // Rounded down to whole points, so a cell is not wider than its share of the row.
        const int cell = int(std::floor(m.cellWidth));
        // Cell 0 is the dashed tile and cell i holds playlist i - 1. Five playlists in 4 columns
        // make 6 cells: the tile and three cards in the first row, two cards in the second.
        const int cells = int(playlists.size()) + 1;
        for (int first = 0; first < cells; first += m.columns) {
            int rowHeight = 0;
            for (int i = first; i < std::min(cells, first + m.columns); ++i)
                rowHeight = std::max(rowHeight, i == 0 ? m_gridTile->heightForWidth(cell)
                                                       : PlaylistCardView::heightFor(playlists[i - 1], cell));
            // The row is as tall as its tallest cell. Its top and height are stored, so syncCards
            // can test it against the viewport without measuring again.
            m_rows.append({height, rowHeight});
            height += rowHeight + int(PlaylistGridMetrics::kSpacing);
        }
        // The loop adds a gap after the last row as well; it is taken off before the bottom
        // padding goes on.
        if (!m_rows.isEmpty())
            height -= int(PlaylistGridMetrics::kSpacing);
        const int tileHeight = m_gridTile->heightForWidth(cell);
        // With the tile counted as a cell there is at least one row, even for an empty list, so
        // m_rows[0] exists here.
        m_gridTile->setGeometry(int(std::round(m.cellX(0))), m_rows[0].first, cell, tileHeight);
    }
    height += int(PlaylistGridMetrics::kBottomPadding);
    // A taller canvas can bring the scroll bar, which narrows the viewport and enters this method
    // again through eventFilter. That inner call replaces m_rows, so syncCards has to come
    // afterwards and read the metrics afresh rather than use the m from above.
    m_canvas->resize(viewportWidth, height);
    syncCards();
}

// Matches the cards to the rows in view. Cards still needed move from m_cards to kept, new ones
// are built for the rest, and whatever remains in m_cards has scrolled away or lost its playlist
// and is retired.
void PlaylistListView::syncCards()
{
    // A card may be running its own click or menu when the model's answer lands: retired later.
    const auto retire = [](PlaylistCardView* card) {
        card->hide();
        card->deleteLater();
    };
    // Outside the grid case no card may stay, as the guide uses the same canvas.
    if (m_contentCase != ContentCase::grid) {
        for (auto& [id, card] : m_cards)
            retire(card);
        m_cards.clear();
        return;
    }
    const PlaylistGridMetrics m = metrics();
    const QList<Playlist>& playlists = m_model.playlists();
    const int top = m_scroll->verticalScrollBar()->value();
    const int bottom = top + m_scroll->viewport()->height();
    const int cell = int(std::floor(m.cellWidth));
    std::map<qint64, PlaylistCardView*> kept;
    for (int row = 0; row < m_rows.size(); ++row) {
        const auto [rowTop, rowHeight] = m_rows[row];
        // A row that just touches an edge still counts as in view. With the viewport at 300 to
        // 900, a row ending at 299 is skipped and one ending at 300 is built.
        if (rowTop + rowHeight < top || rowTop > bottom)
            continue;
        for (int column = 0; column < m.columns; ++column) {
            // With 4 columns, row 1 and column 2 give 1 * 4 + 2 - 1 = 5, the sixth playlist. The
            // tile's own cell gives -1, and the empty cells of the last row run past the end; both
            // are skipped below.
            const int index = row * m.columns + column - 1; // cell 0 is the tile
            if (index < 0 || index >= playlists.size())
                continue;
            const Playlist& playlist = playlists[index];
            PlaylistCardView* card = nullptr;
            if (auto found = m_cards.find(playlist.id); found != m_cards.end()) {
                card = found->second;
                // Taken out of the old map, so the retiring loop at the end does not reach a card
                // still in use.
                m_cards.erase(found);
            } else {
                card = new PlaylistCardView(m_loader, m_artwork, m_canvas);
                card->setTokens(m_tokens);
                card->setContextMenuPolicy(Qt::CustomContextMenu);
                connect(card, &QWidget::customContextMenuRequested, this,
                        [this, card](const QPoint& at) { showContextMenu(card, card->mapToGlobal(at)); });
                // The playlist is read from the card at the click, not captured here, because a
                // reused card is refilled by setContent on later syncs.
                connect(card, &QAbstractButton::clicked, this, [this, card] { m_model.drillToPlaylist(card->playlist()); });
            }
            const int height = PlaylistCardView::heightFor(playlist, cell);
            // Top-aligned in the row, so the covers line up whatever the names' lines.
            card->setGeometry(int(std::round(m.cellX(column))), rowTop, cell, height);
            // Reused cards are filled again too: the name, count or cover may have changed since
            // the last sync under the same id.
            card->setContent(playlist, PlaylistListText::trackCountLabel(playlist, m_model.playlistTrackCountsById()),
                             m_model.playlistCoverAlbumsById().value(playlist.id));
            card->show();
            kept.emplace(playlist.id, card);
        }
    }
    for (auto& [id, card] : m_cards)
        retire(card);
    m_cards = std::move(kept);
}

// Walks the model's list because m_cards is ordered by id; the result follows the order on screen
// and leaves out playlists without a card.
QList<PlaylistCardView*> PlaylistListView::builtCards() const
{
    QList<PlaylistCardView*> cards;
    for (const Playlist& playlist : m_model.playlists())
        if (auto found = m_cards.find(playlist.id); found != m_cards.end())
            cards << found->second;
    return cards;
}

// Null means there is no card now, which is also so for an existing playlist whose row is out of
// view.
PlaylistCardView* PlaylistListView::card(qint64 playlistId) const
{
    const auto found = m_cards.find(playlistId);
    return found == m_cards.end() ? nullptr : found->second;
}

void PlaylistListView::showContextMenu(PlaylistCardView* card, const QPoint& globalPos)
{
    // A copy, which the rename callback keeps as well: the card may be refilled or retired by a
    // model change while the menu is open.
    const Playlist playlist = card->playlist();
    popupTrackListMenu(PlaylistContextMenu::items(m_model, playlist, [this, playlist] { renamePlaylist(playlist); }), this,
                       globalPos, QStringLiteral("Playlist menu"));
}

// The prompt returns no value when nothing is to be created, and the model is then left untouched.
// The new card appears through the model's change signal, not from here.
void PlaylistListView::newPlaylist()
{
    const std::optional<QString> name = PlaylistNamePrompt::request(
        QStringLiteral("New Playlist"), QStringLiteral("Create a saved ordered playlist."), QString(), window());
    if (name)
        m_model.createPlaylist(*name);
}

// Serves the menu action and both dashed tiles. The name alone makes no playlist here; it is
// passed on to the composer, where the filters are added.
void PlaylistListView::newSmartPlaylist()
{
    const std::optional<QString> name = PlaylistNamePrompt::request(
        QStringLiteral("New Smart Playlist"),
        QStringLiteral("Name your playlist first. You\u2019ll add filters on the next screen."), QString(), window());
    if (name)
        m_model.openSmartPlaylistComposer(*name, std::nullopt, true, std::nullopt);
}

void PlaylistListView::renamePlaylist(const Playlist& playlist)
{
    m_pendingRename = playlist;
    m_renameText = playlist.name;
    const std::optional<QString> text = PlaylistNamePrompt::ask(
        {QStringLiteral("Rename Playlist"), QString(), m_renameText, QStringLiteral("Rename")}, window());
    // Emptied before the answer is looked at, so a cancelled rename leaves no pending playlist
    // behind either.
    const std::optional<Playlist> pending = std::exchange(m_pendingRename, std::nullopt);
    if (!text)
        return; // the name stays
    m_renameText.clear();
    if (pending)
        m_model.renamePlaylist(*pending, *text);
    // A rename makes nothing new to take the keys: they go back to the card, under its new name.
    if (PlaylistCardView* renamed = card(playlist.id); renamed && renamed->isVisible() && renamed->isEnabled()) {
        // The card is looked up by id after the rename, since the model's change may have rebuilt
        // or retired the one the menu was opened on. If its row is out of view there is no card,
        // and the focus stays where it is.
        renamed->setFocus(Qt::OtherFocusReason);
        // In an inactive window setFocus just marks the card for the next activation, so the
        // page's focus helper is asked to act at that point.
        if (!window()->isActiveWindow())
            PageFocus::enterWhenActivated(window());
    }
}

} // namespace kavro
