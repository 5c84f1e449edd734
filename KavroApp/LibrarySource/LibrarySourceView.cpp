/*
 * Lays out one library source as a scrolling page and keeps it in step with the model. Model
 * signals lead to refresh(), which picks skeleton, guide or sections through chooseContent(),
 * updates the folder notice and then calls refreshSections() for lists, counts and buttons. Sort
 * menus write to the settings store, whose change signal comes back to refreshSections(). Widths
 * take their own path through LibrarySourceSectionWidth to both grids. The play and shuffle
 * handlers read the model's current source when pressed, in the order the page shows, and hand the
 * tracks to the playback engine.
 */
#include "KavroApp/LibrarySource/LibrarySourceView.h"

#include <algorithm>
#include <QPaintEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"
#include "KavroApp/AlbumGrid/AlbumBrowseSortMenu.h"
#include "KavroApp/AlbumGrid/AlbumGridDisplayOrdering.h"
#include "KavroApp/AlbumGrid/PagedAlbumGridSection.h"
#include "KavroApp/Artists/PagedArtistGridSection.h"
#include "KavroApp/Browse/ArtistBrowseSortKey.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSortMenu.h"
#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "KavroApp/LibrarySource/LibrarySourceSkeletonView.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/LibrarySource/LibrarySourceSectionWidth.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeStyles.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {

// What a source read hands its tracks to: they play from the first, in the albums' own order when
// asked (otherwise as listed), or shuffled. Nothing read, nothing played.
std::function<void(const QList<Track>&)> startingPlayback(PlaybackEngine& engine, bool shuffled, bool albumOrder)
{
    // The engine is captured by reference, so it must outlive the returned function, which may run
    // well after the press. The albumOrder flag has no effect when shuffled is set.
    return [&engine, shuffled, albumOrder](const QList<Track>& tracks) {
        if (tracks.isEmpty())
            return;
        if (shuffled)
            engine.shuffleAlbumTracks(tracks, 0);
        else
            engine.playAlbumTracks(tracks, 0, albumOrder);
    };
}

std::optional<LibraryFolderRoot> selectedFolder(const LibraryModel& model)
{
    // Empty in two cases: no folder is selected, or the selected id is not among the registered
    // folders. A caller that must tell them apart reads the id itself, as emptyStateKind() does.
    const std::optional<qint64> id = model.selectedLibraryFolderId();
    if (!id)
        return std::nullopt;
    for (const LibraryFolderRoot& folder : model.libraryFolders())
        if (folder.id == *id)
            return folder;
    return std::nullopt;
}

} // namespace

// Laid over the sections while a reload runs: the page's background at the loading opacity's
// complement, which on that background is the look of the sections drawn at that opacity, without
// the full-page pixmap an opacity effect renders them into first (8 MB at 1280x800). Clicks, wheel
// and hover go through to the sections, as they did.
class LibrarySourceLoadingDim final : public QWidget {
public:
    explicit LibrarySourceLoadingDim(QWidget* covered) : QWidget(covered)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // The dim is a child of the sections but in no layout, so nothing else would resize it; it
        // watches its parent for that.
        covered->installEventFilter(this);
        hide();
    }
    void setWash(const QColor& background, double opacity)
    {
        QColor wash = background;
        // Background painted at 1 - opacity over the content equals the content at that opacity
        // over the background. For a content value of 200, a background of 40 and opacity 0.75,
        // both give 150 + 10 = 160.
        wash.setAlphaF(float(1.0 - opacity));
        if (wash == m_wash && opacity == m_opacity)
            return; // the page's refreshes repaint only what changed under the dim
        m_wash = wash;
        m_opacity = opacity;
        // Full opacity hides the widget rather than painting a fully transparent layer over the
        // sections.
        if (opacity < 1.0) {
            setGeometry(parentWidget()->rect());
            raise(); // above the sections' own children
            show();
            update();
        } else {
            hide();
        }
    }
    double opacity() const noexcept { return m_opacity; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // The event is passed on, not swallowed: returning true would keep the resize from the
        // sections themselves.
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), m_wash);
    }

private:
    QColor m_wash;
    double m_opacity = 1.0;
};

LibrarySourceView::LibrarySourceView(BrowseEnvironment& environment, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_model(environment.model()),
      m_width(new LibrarySourceSectionWidth(scheduler, this))
{
    setObjectName(QStringLiteral("library"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop of its own: the page's controls are, and the area scrolls to the one focused.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(m_scroll);

    // The page has no parent until setWidget() further down gives it to the scroll area, which
    // then owns it.
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(page);
    // These margins are repeated elsewhere as plain numbers: 28 + 24 = 52 comes off in
    // fillHeight(), and 24 + 24 = 48 is LibrarySourceSectionWidth::sideInsets. Changing one side
    // alone makes the guide scroll or the grids miss their column.
    row->setContentsMargins(24, 28, 24, 24);
    followFloatingPlaybackBarInset(this, row, 24);
    auto* stack = new QWidget(page);
    stack->setMaximumWidth(int(LibrarySourceSectionWidth::maximumWidth));
    row->addWidget(stack, 1);
    row->addStretch(0); // past 1920 the content stays leading, the rest of the row empty
    m_column = new QVBoxLayout(stack);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(28);

    // One notice serves two cases, a folder that is gone and a folder to be chosen again.
    // refresh() sets the sentence and the visibility.
    m_missing = new QWidget(stack);
    m_missing->setObjectName(QStringLiteral("missingFolderNotice"));
    auto* missing = new QHBoxLayout(m_missing);
    missing->setContentsMargins(0, 0, 0, 0);
    missing->setSpacing(12);
    m_missingText = new QLabel(m_missing);
    m_missingText->setWordWrap(true);
    m_missingText->setFont(ThemeStyles::font(TextStyle::Callout));
    m_locate = new QPushButton(QStringLiteral("Locate Folder\u2026"), m_missing);
    missing->addWidget(m_missingText, 1);
    missing->addWidget(m_locate, 0, Qt::AlignVCenter);
    // The id is read at the press, not when the button is built, so it follows the current
    // selection.
    connect(m_locate, &QPushButton::clicked, this, [this] {
        if (const std::optional<qint64> id = m_model.selectedLibraryFolderId())
            m_model.refreshLibraryFolderSecurityAccess(*id, true);
    });
    m_missing->hide();
    m_column->addWidget(m_missing);

    // Built without page chrome because the row's margins already inset it; with the chrome it
    // would be padded twice.
    m_skeleton = new LibrarySourceSkeletonView(false, stack);
    m_column->addWidget(m_skeleton);

    m_sections = new QWidget(stack);
    auto* sections = new QVBoxLayout(m_sections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(28);
    m_column->addWidget(m_sections);
    SettingsStore& settings = SettingsStore::standard();

    // Albums: the strip in the grid's order, or its title over the placeholder line.
    m_albumsGrid = new PagedAlbumGridSection({&environment, &scheduler, &settings, nullptr}, m_sections);
    m_albumsGrid->setTitle(QStringLiteral("Albums"));
    m_albumsGrid->setShowCount(true);
    m_albumsGrid->setTileBounds(minimumAlbumTileSize, maximumAlbumTileSize);
    m_albumsGrid->setSpacing(albumSpacing);
    m_albumsGrid->setCaptionHeight(albumCaptionHeight);
    // One handler for artwork and title, so both open the same album detail.
    const auto openAlbum = [this](const AlbumSummary& album) { m_model.openAlbumDetail(ArtworkKey::from(album)); };
    m_albumsGrid->setOnArtworkTap(openAlbum);
    m_albumsGrid->setOnTitleTap(openAlbum);
    // The button gets a function, not a finished list, so each call reads the stored key afresh.
    // Choosing an item only writes the setting; the reordering follows from valueChanged,
    // connected below. The fallback text must name the same key as the fallback in
    // refreshSections(), or the menu would mark an order the strip does not use.
    auto* albumSort = new BrowseToolbarSortMenuButton(
        AlbumBrowseSortMenu::help,
        [&settings] {
            return AlbumBrowseSortMenu::items(
                settings.stringValue(albumBrowseSortKeySettingsKey.toString()).value_or(QStringLiteral("artistAlbum")),
                [&settings](const QString& raw) { settings.setString(albumBrowseSortKeySettingsKey.toString(), raw); });
        });
    m_sortButtons.append(albumSort);
    m_albumsGrid->setHeaderAccessory(headerControls(albumsIndex, QStringLiteral("Play Album"), QStringLiteral("Shuffle Albums"),
                                                    [this] { playSourceAlbums(); }, [this] { shuffleSourceAlbums(); }, albumSort));
    sections->addWidget(m_albumsGrid);
    // Added directly after the grid, so the two share one place in the column. refreshSections()
    // shows exactly one of them.
    m_albumsEmpty = addPlaceholderSection(QStringLiteral("Albums"), QStringLiteral("No albums in this source"));

    // Artists: the same, round tiles, their own sort.
    m_artistsGrid = new PagedArtistGridSection(environment, m_sections);
    m_artistsGrid->setTitle(QStringLiteral("Artists"));
    m_artistsGrid->setShowCount(true);
    m_artistsGrid->setTileBounds(minimumAlbumTileSize, maximumAlbumTileSize);
    m_artistsGrid->setSpacing(albumSpacing);
    m_artistsGrid->setCaptionHeight(artistCaptionHeight);
    m_artistsGrid->setOnTap([this](const ArtistSummary& artist) {
        m_model.openArtistDetailFromBrowseFacet(artist.artist, artist.browseArtistId);
    });
    auto* artistSort = new BrowseToolbarSortMenuButton(
        ArtistBrowseSortMenu::help,
        [&settings] {
            return ArtistBrowseSortMenu::items(
                settings.stringValue(artistBrowseSortSettingsKey.toString()).value_or(QStringLiteral("nameAscending")),
                [&settings](const QString& raw) { settings.setString(artistBrowseSortSettingsKey.toString(), raw); });
        });
    m_sortButtons.append(artistSort);
    m_artistsGrid->setHeaderAccessory(headerControls(artistsIndex, QStringLiteral("Play Artists"),
                                                     QStringLiteral("Shuffle Artists"), [this] { playSourceArtists(); },
                                                     [this] { shuffleSourceArtists(); }, artistSort));
    sections->addWidget(m_artistsGrid);
    m_artistsEmpty = addPlaceholderSection(QStringLiteral("Artists"), QStringLiteral("No artists in this source"));

    // Songs: the header always, then the loaded pages in the track table or the placeholder line.
    auto* songs = new QWidget(m_sections);
    auto* songsColumn = new QVBoxLayout(songs);
    songsColumn->setContentsMargins(0, 0, 0, 0);
    songsColumn->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* songsTitle = new QLabel(QStringLiteral("Songs"), songs);
    QFont titleFont = ThemeStyles::font(TextStyle::Title2);
    titleFont.setWeight(QFont::DemiBold);
    songsTitle->setFont(titleFont);
    m_songsCount = new QLabel(songs);
    QFont countFont = ThemeStyles::font(TextStyle::Caption);
    countFont.setWeight(QFont::DemiBold);
    m_songsCount->setFont(countFont);
    header->addWidget(songsTitle, 0, Qt::AlignVCenter);
    header->addWidget(m_songsCount, 0, Qt::AlignVCenter);
    // Songs get no sort button here, as the table allows sorting by column.
    header->addWidget(headerControls(songsIndex, QStringLiteral("Play Songs"), QStringLiteral("Shuffle Play Songs"),
                                     [this] { playSourceSongs(); }, [this] { shuffleSourceSongs(); }, nullptr),
                      0, Qt::AlignVCenter);
    header->addStretch(1);
    songsColumn->addLayout(header);
    m_songsPanel = new ConfigurableTrackListView(m_model, &environment.engine(), scheduler, songs);
    // The table keeps this height however many songs the source has, so a long list does not
    // stretch the page.
    m_songsPanel->setFixedHeight(songsTableHeight);
    ConfigurableTrackTable& table = m_songsPanel->table();
    table.setAccessibleName(QStringLiteral("Library Songs"));
    table.setShowRatingControls(true);
    table.setAllowsColumnSort(true);
    table.setOnPlay([this](const Track& track) { play(track); });
    // The table counts and pages the source's songs itself, in the list's own order.
    table.rows().bindList(&m_model.librarySourceTracks);
    songsColumn->addWidget(m_songsPanel);
    m_songsPlaceholder = new QLabel(QStringLiteral("No songs in this source"), songs);
    m_songsPlaceholder->setFont(ThemeStyles::font(TextStyle::Callout));
    m_songsPlaceholder->setContentsMargins(0, 6, 0, 6);
    songsColumn->addWidget(m_songsPlaceholder);
    m_titles.append(songsTitle);
    m_placeholders.append(m_songsPlaceholder);
    sections->addWidget(songs);

    sections->addStretch(1);
    // Must exist before setTokens() and refresh() run at the end of the constructor, since both
    // call setWash() on it. Opacity 1 starts it hidden.
    m_dim = new LibrarySourceLoadingDim(m_sections);
    m_dim->setWash(m_tokens.background, 1.0);
    m_column->addStretch(1);
    m_scroll->setWidget(page);

    // The braces deduce one type for the list, so a signal can join it only if its signature
    // matches the others. contentSectionChanged is here for the window title that refresh() sets.
    for (auto signal : {&LibraryModel::sourceAlbumsChanged, &LibraryModel::sourceArtistsChanged,
                        &LibraryModel::sourceContentLoadingChanged, &LibraryModel::isIndexingChanged,
                        &LibraryModel::contentSectionChanged})
        connect(&m_model, signal, this, &LibrarySourceView::refresh);
    connect(&m_model.librarySourceTracks, &PagedTrackList::rowsChanged, this, &LibrarySourceView::refresh);
    connect(&m_model.librarySourceTracks, &PagedTrackList::totalCountChanged, this, &LibrarySourceView::refresh);
    // A new selection goes to sourceChanged(), not refresh(), because it also resets the scroll
    // position and the width.
    connect(&m_model, &LibraryModel::selectedLibraryFolderIdChanged, this, &LibrarySourceView::sourceChanged);
    connect(&m_model, &LibraryModel::libraryFoldersChanged, this, &LibrarySourceView::refresh);
    // A sort key changes the order but not which content is shown, so the lighter
    // refreshSections() is enough.
    connect(&settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == albumBrowseSortKeySettingsKey || key == artistBrowseSortSettingsKey)
            refreshSections();
    });
    const auto followWidth = [this] {
        m_albumsGrid->setAvailableWidth(m_width->width());
        m_artistsGrid->setAvailableWidth(m_width->width());
    };
    connect(m_width, &LibrarySourceSectionWidth::widthChanged, this, followWidth);
    // widthChanged fires only on a change, so the grids are given the initial 720 by hand.
    followWidth();
    // These two come last because they touch the widgets built above. Colours go first; a guide
    // that refresh() creates then takes them from m_tokens.
    setTokens(m_tokens);
    refresh();
}

QWidget* LibrarySourceView::addPlaceholderSection(const QString& title, const QString& emptyText)
{
    auto* section = new QWidget(m_sections);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* titleLabel = new QLabel(title, section);
    QFont titleFont = ThemeStyles::font(TextStyle::Title2);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    column->addWidget(titleLabel);
    auto* placeholder = new QLabel(emptyText, section);
    placeholder->setFont(ThemeStyles::font(TextStyle::Callout));
    placeholder->setContentsMargins(0, 6, 0, 6);
    column->addWidget(placeholder);
    m_titles.append(titleLabel);
    m_placeholders.append(placeholder);
    // Appends to the end of the column, so where a section stands depends on when the constructor
    // calls this. The cast relies on m_sections already having its vertical layout.
    qobject_cast<QVBoxLayout*>(m_sections->layout())->addWidget(section);
    return section;
}

QWidget* LibrarySourceView::headerControls(int section, const QString& playLabel, const QString& shuffleLabel,
                                           std::function<void()> play, std::function<void()> shuffle, QWidget* trailing)
{
    // Made without a parent: the grid or header layout that receives the controls adopts them.
    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* playButton = new BrowseToolbarIconButton(QStringLiteral("play.fill"), false, BrowseToolbarIconAccent::neutral,
                                                   playLabel, controls);
    auto* shuffleButton = new BrowseToolbarIconButton(QStringLiteral("shuffle"), false, BrowseToolbarIconAccent::neutral,
                                                      shuffleLabel, controls);
    connect(playButton, &QAbstractButton::clicked, this, std::move(play));
    connect(shuffleButton, &QAbstractButton::clicked, this, std::move(shuffle));
    row->addWidget(playButton);
    row->addWidget(shuffleButton);
    if (trailing) {
        // The caller creates the sort button without a parent; from here it belongs to the
        // controls and goes with them.
        trailing->setParent(controls);
        row->addWidget(trailing);
    }
    // Fixed once the buttons are all in, so the hint counts the trailing one too. The controls
    // then keep their width and the header's free space goes elsewhere.
    controls->setFixedWidth(controls->sizeHint().width());
    // Stored under the section's index, which is how refreshSections() finds the pair to enable or
    // disable and setTokens() reaches them for colour.
    m_playButtons.insert(section, playButton);
    m_shuffleButtons.insert(section, shuffleButton);
    return controls;
}

QWidget* LibrarySourceView::make(BrowseEnvironment* environment)
{
    // Without an environment there is no model or engine to show, so the caller gets null and has
    // to check for it.
    if (!environment)
        return nullptr;
    auto* view = new LibrarySourceView(*environment, Scheduler::main());
    environment->followThemeAndSkeletons(view, [view](const ThemeTokens& tokens) { view->setTokens(tokens); },
                                         [view](bool force) { view->setForceSkeleton(force); });
    // The view is the connection's context, so the lambda stops being called once the view is
    // destroyed.
    connect(environment, &BrowseEnvironment::browseDetailContentWidthChanged, view,
            [view, environment] { view->setDetailWidth(environment->browseDetailContentWidth()); });
    return view;
}

LibrarySourceView::Content LibrarySourceView::chooseContent(bool forceSkeleton, bool loading, bool hasAlbumsOrArtists,
                                                            int trackTotal, bool indexing) noexcept
{
    // Loading shows the skeleton only when there is nothing to keep on screen. A reload with 12
    // albums listed stays on the sections, which refresh() then dims.
    if (forceSkeleton || (loading && !hasAlbumsOrArtists))
        return Content::skeleton;
    // An empty source gets the guide only when nothing is under way. With 0 tracks while indexing
    // runs the answer is sections, whose placeholder lines stand in until rows arrive.
    if (trackTotal == 0 && !indexing && !loading)
        return Content::guide;
    return Content::sections;
}

QString LibrarySourceView::title() const
{
    // The managed library is shown under its fixed name whatever its folder's label says. A
    // selected id that names no registered folder reads as all libraries here.
    if (const std::optional<LibraryFolderRoot> folder = selectedFolder(m_model))
        return folder->isKavroLibraryManaged(SettingsStore::standard()) ? QStringLiteral("Kavro Library") : folder->label;
    return QStringLiteral("All Libraries");
}

LibrarySourceEmptyStateView::Kind LibrarySourceView::emptyStateKind() const
{
    using Kind = LibrarySourceEmptyStateView::Kind;
    // The actions capture the model and, for a linked folder, the id by value, not this view. The
    // id is therefore fixed when the guide is made, which is why refresh() builds a new guide for
    // another folder.
    LibraryModel* model = &m_model;
    const std::optional<LibraryFolderRoot> folder = selectedFolder(m_model);
    // Tested before the plain id, since the managed library also has a folder id and would
    // otherwise be offered a rescan.
    if (folder && folder->isKavroLibraryManaged(SettingsStore::standard()))
        return Kind::kavroLibrary([model] { model->importMusicToKavroLibrary(); });
    // An id that names no registered folder still asks to rescan that id.
    if (const std::optional<qint64> id = m_model.selectedLibraryFolderId())
        return Kind::linkedFolder([model, id = *id] { model->rescanLibraryFolder(id, true); });
    return Kind::allLibraries([model] { model->addLibraryFolder(); });
}

int LibrarySourceView::fillHeight() const
{
    // The page's top and bottom insets (28 + 24) come off too, so a guide that fills the view
    // never scrolls.
    return std::max(height() - 52, 360);
}

double LibrarySourceView::sectionsOpacity() const noexcept
{
    return m_dim->opacity();
}

void LibrarySourceView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, tokens.background);
    pal.setColor(QPalette::Base, tokens.background);
    pal.setColor(QPalette::WindowText, tokens.foreground);
    setPalette(pal);
    // The scroll area paints its background through the viewport, so the page's colour has to be
    // set there as well.
    m_scroll->viewport()->setPalette(pal);
    m_skeleton->setTokens(tokens);
    QPalette muted = pal;
    muted.setColor(QPalette::WindowText, tokens.muted);
    m_songsCount->setPalette(muted);
    m_albumsGrid->setTokens(tokens);
    m_artistsGrid->setTokens(tokens);
    m_songsPanel->setTokens(tokens);
    for (BrowseToolbarIconButton* button : m_playButtons + m_shuffleButtons)
        button->setTokens(tokens);
    for (BrowseToolbarSortMenuButton* button : std::as_const(m_sortButtons))
        button->setTokens(tokens);
    for (QLabel* label : m_placeholders)
        label->setPalette(muted);
    // The guide is created on demand and may not exist yet; one made later receives m_tokens in
    // refresh().
    if (m_guide)
        m_guide->setTokens(tokens);
    // Passes the current opacity back, so a theme change in the middle of a reload recolours the
    // dim without ending it.
    m_dim->setWash(tokens.background, m_dim->opacity());
}

void LibrarySourceView::setForceSkeleton(bool force)
{
    m_forceSkeleton = force;
    refresh();
}

void LibrarySourceView::setDetailWidth(double width)
{
    Q_UNUSED(width); // the surface's own width is the trusted one; the report only says when to apply at once
    m_width->schedule(LibrarySourceSectionWidth::target(this->width()), true);
}

bool LibrarySourceView::readyForFirstPaint() const
{
    // Waits for the model's load and for the album grid's running order builds. The artist grid
    // and the song table are not asked.
    return !m_model.sourceContentLoading() && m_albumsGrid->orderBuildsInFlight() == 0;
}

void LibrarySourceView::sourceChanged()
{
    // Another source starts at the top with its width applied at once.
    m_scroll->verticalScrollBar()->setValue(0);
    // A hidden view skips this because showEvent() applies the width anyway. The refresh below
    // still runs, so the new source's content is in place when the view appears.
    if (isVisible())
        m_width->schedule(LibrarySourceSectionWidth::target(width()), true);
    refresh();
}

void LibrarySourceView::refresh()
{
    const bool hasAlbumsOrArtists = !m_model.sourceAlbums().isEmpty() || !m_model.sourceArtists().isEmpty();
    m_content = chooseContent(m_forceSkeleton, m_model.sourceContentLoading(), hasAlbumsOrArtists,
                              m_model.sourceTrackTotalCount(), m_model.isIndexing());
    const std::optional<LibraryFolderRoot> folder = selectedFolder(m_model);
    // The managed library is never reported as missing. The second flag is worked out only when
    // the first is false, so the notice has one sentence to show; when neither holds, its old text
    // stays but the notice is hidden.
    const bool missing = folder && !folder->isKavroLibraryManaged(SettingsStore::standard())
        && LibraryModel::isLibraryFolderMissing(*folder);
    const bool chooseAgain = folder && !missing && m_model.isLibraryFolderToChooseAgain(*folder);
    if (missing)
        m_missingText->setText(QStringLiteral("\u201C%1\u201D isn\u2019t at %2 any more. If it was moved or renamed, "
                                              "locate it: its songs keep their plays and ratings.")
                                   .arg(folder->label, folder->pathPrefix));
    else if (chooseAgain)
        m_missingText->setText(LibraryModel::chooseAgainSentence(*folder));
    m_missing->setVisible(missing || chooseAgain);

    if (m_content == Content::guide) {
        const LibrarySourceEmptyStateView::Kind kind = emptyStateKind();
        // The guide is kept while hidden and reused for the same kind and folder. Going from
        // linked folder 3 to linked folder 5 leaves the kind equal, but the old action would still
        // rescan 3, so the id is compared as well. For all libraries both ids are empty and
        // compare equal.
        if (!m_guide || m_guideCase != kind.which || m_guideFolderId != m_model.selectedLibraryFolderId()) {
            delete m_guide;
            m_guide = new LibrarySourceEmptyStateView(kind, maxGuideWidth, m_skeleton->parentWidget());
            m_guide->setMinimumHeight(fillHeight());
            m_guide->setTokens(m_tokens);
            // Placed right after the skeleton, which keeps its index in the column even when
            // hidden, so the guide lands between the skeleton and the sections.
            m_column->insertWidget(m_column->indexOf(m_skeleton) + 1, m_guide);
            m_guideCase = kind.which;
            m_guideFolderId = m_model.selectedLibraryFolderId();
        }
    }
    m_skeleton->setVisible(m_content == Content::skeleton);
    if (m_content == Content::skeleton)
        m_skeleton->setMinimumHeight(fillHeight());
    if (m_guide)
        m_guide->setVisible(m_content == Content::guide);
    m_sections->setVisible(m_content == Content::sections);
    // The dim is a child of the sections, so it is seen only on a reload that keeps them visible;
    // under a skeleton it is hidden along with them.
    m_dim->setWash(m_tokens.background, m_model.sourceContentLoading() ? loadingOpacity : 1.0);

    // Runs for skeleton and guide too, so lists, counts and buttons are already current when the
    // sections come into view.
    refreshSections();

    // A hidden page, or one outside the library section, must not rename a window that is showing
    // something else.
    if (isVisible() && window() && m_model.contentSection() == LibraryNavigation::Section::library)
        window()->setWindowTitle(title());
}

void LibrarySourceView::refreshSections()
{
    // Albums and artists show their strip (with count and controls) only when they list something;
    // the Songs header always shows, its count and buttons following the total.
    const bool hasAlbums = !m_model.sourceAlbums().isEmpty();
    const bool hasArtists = !m_model.sourceArtists().isEmpty();
    m_albumsGrid->setVisible(hasAlbums);
    m_albumsEmpty->setVisible(!hasAlbums);
    m_artistsGrid->setVisible(hasArtists);
    m_artistsEmpty->setVisible(!hasArtists);
    SettingsStore& settings = SettingsStore::standard();
    // The key goes in before the albums, so a new list does not arrive under the previous order.
    // Stored text that names no known key falls back to artistAlbum.
    m_albumsGrid->setSortKey(
        fromText<AlbumBrowseSortKey>(settings.stringValue(albumBrowseSortKeySettingsKey.toString()).value_or(QString()))
            .value_or(AlbumBrowseSortKey::artistAlbum));
    m_albumsGrid->setAlbums(m_model.sourceAlbums());
    m_artistsGrid->setSortKey(ArtistBrowseSort::keyFromStoredText(
        settings.stringValue(artistBrowseSortSettingsKey.toString()).value_or(QString())));
    m_artistsGrid->setArtists(m_model.sourceArtists());
    m_playButtons[albumsIndex]->setEnabled(hasAlbums);
    m_shuffleButtons[albumsIndex]->setEnabled(hasAlbums);
    m_playButtons[artistsIndex]->setEnabled(hasArtists);
    m_shuffleButtons[artistsIndex]->setEnabled(hasArtists);

    // The count and buttons follow the source's total, while the table's visibility below follows
    // the rows loaded so far. With a total of 500 and no rows yet, the header reads 500 and can
    // play although the table is still hidden.
    const int songs = m_model.sourceTrackTotalCount();
    m_songsCount->setText(QString::number(songs));
    m_playButtons[songsIndex]->setEnabled(songs > 0);
    m_shuffleButtons[songsIndex]->setEnabled(songs > 0);
    const bool none = m_model.sourceTracks().isEmpty();
    m_songsPanel->setVisible(!none);
    m_songsPlaceholder->setVisible(none);
    m_songsPanel->setTotalCount(songs);
}

// ---- Source playback ----

QList<AlbumSummary> LibrarySourceView::albumOrder() const
{
    // Read in the same way and with the same fallback as in refreshSections(), so playback follows
    // the order on screen.
    const AlbumBrowseSortKey key =
        fromText<AlbumBrowseSortKey>(
            SettingsStore::standard().stringValue(albumBrowseSortKeySettingsKey.toString()).value_or(QString()))
            .value_or(AlbumBrowseSortKey::artistAlbum);
    // The strip's order is this one once it landed: a whole library is not sorted again per press.
    if (std::optional<QList<AlbumSummary>> shown = m_albumsGrid->shownOrderOf(m_model.sourceAlbums(), key))
        return *std::move(shown);
    // Reached when the grid has no finished order for these albums and this key, for example on a
    // press just after the sort changed. The list is then deduplicated and sorted here, on the
    // press itself.
    return AlbumBrowseSort::sorted(AlbumGridDisplayOrdering::deduped(m_model.sourceAlbums()), key);
}

QList<ArtistSummary> LibrarySourceView::artistOrder() const
{
    const ArtistBrowseSortKey key = ArtistBrowseSort::keyFromStoredText(
        SettingsStore::standard().stringValue(artistBrowseSortSettingsKey.toString()).value_or(QString()));
    return ArtistBrowseSort::sorted(m_model.sourceArtists(), key);
}

void LibrarySourceView::playSourceAlbums()
{
    // Checked before the previous run is dropped, so a press without a repository changes nothing.
    if (!m_model.repository())
        return;
    // The newest press wins: an older one still resolving plays nothing.
    delete m_playRun;
    // The run is the context of the landing: deleting it on the next press drops the result still
    // on its way. As a child of the view it also goes with the view.
    auto* run = new QObject(this);
    m_playRun = run;
    PlaybackEngine& engine = m_environment.engine();
    landWhenFinished(m_model.resolveTracksForAlbumsPlayback(albumOrder(), playbackBatch), run, startingPlayback(engine, false, true));
}

void LibrarySourceView::shuffleSourceAlbums()
{
    // No tracks are resolved here; the ordered albums, the folder id and the engine go to the
    // model, so this press does not replace m_playRun.
    m_model.startShuffledAlbumBrowsePlayback(albumOrder(), m_model.selectedLibraryFolderId(), false, m_environment.engine());
}

void LibrarySourceView::readArtistTracks(std::function<void(const QList<Track>&)> done)
{
    const QList<ArtistSummary> artists = artistOrder();
    // Shared by the read and the landing: the read can return only tracks, so an error message
    // travels beside them. The read itself touches neither the view nor the model.
    auto failure = std::make_shared<std::optional<QString>>();
    QPointer<LibraryModel> model(&m_model);
    m_model.readTracksForMenuAction(
        [artists, failure](LibraryRepository& repository) {
            QList<Track> tracks;
            for (const ArtistSummary& artist : artists) {
                try {
                    // The browse id is preferred when the artist has one; otherwise the name is
                    // looked up.
                    const QList<Track> own = artist.browseArtistId ? repository.tracksForBrowseArtistId(*artist.browseArtistId)
                                                                   : repository.tracksForArtist(artist.artist);
                    // Takes only what still fits. If the batch were 500 with 480 tracks gathered,
                    // an artist with 60 would add 20 and the loop would end. It stops as soon as
                    // the batch is full, so the remainder is never negative.
                    tracks.append(own.first(std::min<qsizetype>(own.size(), playbackBatch - tracks.size())));
                } catch (const std::exception& error) {
                    *failure = LibraryErrorDescription::userMessage(error);
                    break;
                }
                if (tracks.size() >= playbackBatch)
                    break;
            }
            return tracks;
        },
        [model, failure, done = std::move(done)](const QList<Track>& tracks) {
            // The QPointer turns null if the model is destroyed before the read lands, so the
            // message is then dropped.
            if (model && *failure)
                model->setLastError(**failure);
            done(tracks);
        });
}

void LibrarySourceView::playSourceArtists() { readArtistTracks(startingPlayback(m_environment.engine(), false, true)); }

void LibrarySourceView::shuffleSourceArtists() { readArtistTracks(startingPlayback(m_environment.engine(), true, true)); }

void LibrarySourceView::readSourceSongs(std::function<void(const QList<Track>&)> done)
{
    const std::optional<qint64> folder = m_model.selectedLibraryFolderId();
    // The smaller of the queue limit and the total: a source of 300 songs under a larger limit
    // asks for 300. An empty source returns below without reading, and done is not called.
    const qint64 limit = std::min(sourcePlaybackQueueLimit, m_model.sourceTrackTotalCount());
    // The order the table shows, not a column sort of its own.
    const SongsSortKey sort = m_model.librarySourceTracks.sortKey();
    const bool ascending = m_model.librarySourceTracks.sortAscending();
    if (limit <= 0)
        return;
    m_model.readTracksForMenuAction(
        [folder, limit, sort, ascending](LibraryRepository& repository) { return repository.tracks(folder, limit, sort, ascending); },
        std::move(done));
}

// The last flag is false, so the songs play as listed and are not regrouped by album.
void LibrarySourceView::playSourceSongs() { readSourceSongs(startingPlayback(m_environment.engine(), false, false)); }

void LibrarySourceView::shuffleSourceSongs()
{
    // Drawn from every song of the source, not from the first rows of its order.
    if (m_model.sourceTrackTotalCount() > 0)
        m_model.playTrackList(m_model.librarySourceTracks, std::nullopt, true, m_environment.engine());
}

void LibrarySourceView::play(const Track& track)
{
    // Hands over the paged list itself with the clicked track as its start, so playback goes on
    // through the table's order beyond the loaded rows.
    m_model.playTrackList(m_model.librarySourceTracks, track, false, m_environment.engine());
}

void LibrarySourceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Resizes while the view was hidden may have left another width, so it is applied without the
    // debounce and the first grid drawn already fits.
    m_width->schedule(LibrarySourceSectionWidth::target(width()), true);
    refresh();
}

void LibrarySourceView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // An update still waiting would redraw grids nobody sees; showEvent() asks again from the
    // width the view then has.
    m_width->cancelPending();
}

void LibrarySourceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Heights follow each resize at once because they are cheap; only the width, which lays the
    // grids out again, waits for the burst to end. A last width of 1300 lands as 1252 snapped to
    // 1248.
    if (m_guide)
        m_guide->setMinimumHeight(fillHeight());
    m_skeleton->setMinimumHeight(fillHeight());
    // Hidden, a resize is the size it will show at (the stack's, or a parked first paint's): it
    // lands at once, as a first appearance does.
    m_width->schedule(LibrarySourceSectionWidth::target(width()), !isVisible());
}

} // namespace kavro
