/*
 * Lays out the selected device's music, as an album grid or a song list, beside an info panel, and
 * lets the user drop music in, play, select and remove it. The contents come from the model: its
 * change signals lead to refreshContent, which picks the empty page, the grid or the list and then
 * passes on to the selection, padding, header and toolbar refreshes. The chosen view and the
 * panel's visibility live in the settings store and are read back when needed. The song list and
 * the info panel arrive in queued steps after construction, so m_songs and m_info can be null and
 * are tested before use.
 */
#include "KavroApp/Devices/DeviceLibraryShelfView.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "KavroApp/AlbumGrid/BrowseDetailViewportWidth.h"
#include "KavroApp/Browse/AlbumContextMenu.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Browse/BrowseToolbarHost.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Devices/DeviceLibraryShelfContent.h"
#include "KavroApp/Devices/DeviceLibraryShelfInfoPanel.h"
#include "KavroApp/Model/BrowseSurfaceReadyProbe.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

namespace {

constexpr int kBulkBarInset = 16; // the selection bar above the column's foot
constexpr int kBulkBarGap = 12;   // clear room above it for the last row

// Plain text format keeps a string holding angle brackets or ampersands from being read as rich
// text. Without a weight the style's own weight stands.
QLabel* shelfText(const QString& text, TextStyle style, std::optional<QFont::Weight> weight = std::nullopt)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeStyles::font(style, weight));
    return label;
}

// Sets both text roles because labels draw with WindowText and tool buttons with ButtonText, so
// one helper serves the column's labels and the toolbar.
void shelfInk(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// NoFocus leaves the keyboard focus where it was when the button is clicked, so Escape can still
// reach the shelf after Select is pressed.
QToolButton* shelfToolbarButton(const QString& title, const QString& help)
{
    auto* button = new QToolButton;
    button->setText(title);
    button->setAccessibleName(title);
    button->setToolTip(help);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A hairline at 35 % of the border.
class ShelfDivider final : public QWidget {
public:
    // Keeps a pointer to the shelf's own tokens rather than a copy: the colour is read at each
    // paint, so a theme change needs no call here, just a repaint. The tokens must outlive the
    // divider.
    explicit ShelfDivider(const ThemeTokens* tokens) : m_tokens(tokens) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), withOpacity(m_tokens->border, 0.35)); }

private:
    const ThemeTokens* m_tokens;
};

} // namespace

// The accent outline over the shelf while a drag of an accepted type hovers; takes no clicks.
class DeviceLibraryShelfView::DropHighlight final : public QWidget {
public:
    explicit DropHighlight(DeviceLibraryShelfView& shelf) : QWidget(&shelf), m_shelf(shelf)
    {
        // The overlay covers the whole shelf, so without this attribute it would take the mouse
        // events meant for the widgets beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(m_shelf.m_tokens.accent, 0.7), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 point pen is centred on the path, so with an inset of 9 the line covers the band
        // from 8 to 10 points inside the shelf's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(9, 9, -9, -9), 12, 12);
    }

private:
    DeviceLibraryShelfView& m_shelf;
};

// Anything but the exact text "songs" gives albums, including no stored value, since an empty
// optional does not equal a string.
DeviceLibraryShelfView::MusicView DeviceLibraryShelfView::musicViewFrom(const std::optional<QString>& stored)
{
    return stored == QStringLiteral("songs") ? MusicView::songs : MusicView::albums;
}

// Just 1 takes the singular: 0 gives "0 tracks" and 2 gives "2 tracks".
QString DeviceLibraryShelfView::trackCountLabel(int count)
{
    return count == 1 ? QStringLiteral("1 track") : QString::number(count) + QStringLiteral(" tracks");
}

// Both playback and environment may be null: without an engine Play does nothing and no room is
// left for the playback bar, and without an environment the toolbar stays hidden. The widgets that
// the refresh methods use without a test, such as m_grid, m_bar, m_select and m_trailing, must
// exist before the refresh calls at the end.
DeviceLibraryShelfView::DeviceLibraryShelfView(LibraryModel& model, PlaybackEngine* playback, SettingsStore& settings,
                                               MotionPreference& motion, BrowseEnvironment* environment, QWidget* parent)
    : QWidget(parent), m_model(model), m_playback(playback), m_settings(settings), m_motion(motion), m_environment(environment)
{
    setObjectName(QStringLiteral("deviceLibraryShelf"));
    setAccessibleName(QStringLiteral("Device Library"));
    setAcceptDrops(true);
    // The shelf takes the focus by click or Tab so that keyPressEvent gets the Escape that ends
    // selection mode.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle cannot squeeze a side down to nothing, so the info panel goes away
    // through its stored setting and not by accident.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    outer->addWidget(m_splitter);

    // The music column.
    m_musicColumn = new QWidget;
    m_musicColumn->setMinimumWidth(360);
    auto* column = new QVBoxLayout(m_musicColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget;
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(24, 28, 24, 16);
    headerColumn->setSpacing(12);
    m_help = shelfText(QStringLiteral("Drag music here to assign. The phone Syncs automatically on Wi\u2011Fi when idle, or use "
                                      "Sync now in Settings."),
                       TextStyle::Subheadline);
    m_help->setWordWrap(true);
    headerColumn->addWidget(m_help);
    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(12);
    // The button ids are the MusicView values themselves. The click handler casts an id back to
    // the enum and refreshContent looks a button up by it, so the two must stay in step.
    m_viewGroup = new QButtonGroup(this);
    m_viewPicker = settingsSegmentedControl(m_viewGroup, {{QStringLiteral("Albums"), int(MusicView::albums)},
                                                          {QStringLiteral("Songs"), int(MusicView::songs)}});
    m_viewPicker->setAccessibleName(QStringLiteral("View"));
    m_viewPicker->setMaximumWidth(220);
    connect(m_viewGroup, &QButtonGroup::idClicked, this, [this](int id) { setMusicView(MusicView(id)); });
    headerRow->addWidget(m_viewPicker);
    headerRow->addStretch(1);
    m_trailingIcon = new QLabel;
    headerRow->addWidget(m_trailingIcon);
    m_trailing = shelfText({}, TextStyle::Caption);
    m_trailing->setObjectName(QStringLiteral("deviceLibraryHeaderTrailing"));
    headerRow->addWidget(m_trailing);
    headerColumn->addLayout(headerRow);
    column->addWidget(header);
    m_divider = new ShelfDivider(&m_tokens);
    column->addWidget(m_divider);

    m_stack = new QStackedWidget;
    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("deviceLibraryEmptyState"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(20, 20, 20, 20);
    emptyColumn->setSpacing(12);
    emptyColumn->addStretch(1);
    // Gets no picture here: setTokens finds the label by its object name and draws the symbol in
    // the theme's muted colour. The hint below is found by name too, so renaming either one breaks
    // its styling.
    auto* emptyIcon = new QLabel;
    emptyIcon->setObjectName(QStringLiteral("deviceLibraryEmptyIcon"));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon);
    auto* emptyTitle = shelfText(QStringLiteral("Nothing on this device yet"), TextStyle::Title3, QFont::DemiBold);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle);
    auto* emptyHint = shelfText(QStringLiteral("Drag albums, tracks, or playlists here \u2014 or onto this device in the Sidebar."),
                                TextStyle::Callout);
    emptyHint->setObjectName(QStringLiteral("deviceLibraryEmptyHint"));
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setWordWrap(true);
    emptyHint->setMaximumWidth(420);
    // Centred by stretches, not an alignment: an aligned wrapped label keeps its one-line height.
    auto* hintRow = new QHBoxLayout;
    hintRow->addStretch(1);
    // The stretches share the width 1 : 10 : 1, so a row of 480 gives the hint about 400. From
    // about 504 on its maximum of 420 holds and the side stretches take the rest.
    hintRow->addWidget(emptyHint, 10);
    hintRow->addStretch(1);
    emptyColumn->addLayout(hintRow);
    emptyColumn->addStretch(1);
    m_stack->addWidget(m_empty);
    m_grid = new DeviceLibraryAlbumGrid(environment ? &environment->artworkLoader() : nullptr,
                                        environment ? &environment->chromeArtwork() : nullptr);
    if (environment)
        m_grid->setPackingWidth([environment](double measured) {
            // The grid packs its tiles by this width instead of the bare measured one. The
            // environment is captured as a plain pointer and must outlive the grid.
            return BrowseDetailViewportWidth::trusted(measured, environment->browseDetailContentWidth(),
                                                      environment->browseSidebarCollapsed(), 0);
        });
    m_stack->addWidget(m_grid);
    column->addWidget(m_stack, 1);
    m_splitter->addWidget(m_musicColumn);

    // The song list and the info panel are built in later events, each short: the first mount of
    // the whole shelf in one event, or in three, held the main thread too long. All are posted
    // now, so all run before the window's paint (a low-priority event posted by this mount), and
    // the shelf first shows whole.
    for (const std::function<void()>& step : std::initializer_list<std::function<void()>>{
             [this] { buildSongList(); }, [this] { buildInfoPanel(); }, [this] { m_info->buildStorageCard(); },
             [this] { placeInfoPanel(); }, [this] { m_info->buildSyncSettings(); }, [this] { m_info->showSyncSettings(); }})
        QMetaObject::invokeMethod(this, step, Qt::QueuedConnection);

    // A child of the music column but in none of its layouts, so it floats over the list and
    // placeBar has to position it. It must exist before the first refreshContent, which reaches
    // refreshSelection and uses it untested.
    m_bar = new DeviceLibraryBulkSelectionBar([this] { removeSelectedItems(); }, [this] { exitSelectionMode(); }, m_musicColumn);
    m_highlight = new DropHighlight(*this);

    // Clicks from the tiles and rows.
    DeviceLibraryItemActions albumActions;
    // Positions from the grid index the model's resolved albums. The handlers that follow compare
    // them with the list's present size, since the list can have shrunk between the drawing of a
    // tile and the click on it.
    albumActions.onToggleSelection = [this](int position, Qt::KeyboardModifiers modifiers) { handleAlbumSelectionTap(position, modifiers); };
    albumActions.onRemove = [this](int position) {
        if (position < m_model.deviceLibraryResolvedAlbums().size())
            m_model.removeDeviceLibraryAlbum(m_model.deviceLibraryResolvedAlbums()[position]);
    };
    albumActions.onPlay = [this](int position) {
        if (!m_playback || position >= m_model.deviceLibraryResolvedAlbums().size())
            return;
        // Exactly the album's tracks on the device, from the first, in their order: no library query.
        const QList<Track> tracks = m_model.deviceLibraryTracks(m_model.deviceLibraryResolvedAlbums()[position]);
        // An album whose tracks have all left the device starts nothing and leaves the current
        // playback alone.
        if (!tracks.isEmpty())
            m_playback->playAlbumTracks(tracks, 0, true);
    };
    albumActions.onContextMenu = [this](int position, const QPoint& globalPos) { openAlbumMenu(position, globalPos); };
    m_grid->setActions(albumActions);

    // The toolbar's items.
    m_toolbar = new QWidget;
    m_toolbar->setObjectName(QStringLiteral("deviceLibraryToolbar"));
    auto* toolbarRow = new QHBoxLayout(m_toolbar);
    toolbarRow->setContentsMargins(16, 0, 16, 0);
    toolbarRow->setSpacing(8);
    toolbarRow->addStretch(1);
    m_refresh = shelfToolbarButton(QStringLiteral("Refresh"), QStringLiteral("Reload shelf contents and Sync status from this computer."));
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_model.refreshDeviceLibraryShelf(); });
    toolbarRow->addWidget(m_refresh);
    m_select = shelfToolbarButton(QStringLiteral("Select"), QStringLiteral("Select albums or songs to remove"));
    // Entering sets just the mode, while leaving goes through exitSelectionMode so that the chosen
    // keys and anchors are dropped with it.
    connect(m_select, &QToolButton::clicked, this, [this] {
        if (m_isSelecting)
            exitSelectionMode();
        else
            setSelecting(true);
    });
    toolbarRow->addWidget(m_select);
    m_infoToggle = shelfToolbarButton(QStringLiteral("Hide Device Info"), QStringLiteral("Hide the device info panel"));
    connect(m_infoToggle, &QToolButton::clicked, this, [this] { setShowsInfoPanel(!showsInfoPanel()); });
    toolbarRow->addWidget(m_infoToggle);
    // The predicate is handed over instead of a fixed answer because ownership changes as the user
    // moves between sections and drills into a detail.
    if (environment)
        environment->toolbar().follow(this, m_toolbar, [this] { return ownsNavigationChrome(); });
    else
        m_toolbar->hide();

    const auto content = [this] { refreshContent(); };
    connect(&m_model, &LibraryModel::deviceLibraryResolvedTracksChanged, this, content);
    connect(&m_model, &LibraryModel::deviceLibraryResolvedAlbumsChanged, this, content);
    // The count has a signal of its own and feeds just the header's label, so the lists are not
    // filled again for it.
    connect(&m_model, &LibraryModel::deviceLibraryResolvedTrackCountChanged, this, [this] { refreshHeader(); });
    connect(&m_model, &LibraryModel::selectedDeviceLibraryDeviceIdChanged, this, [this] {
        // The selection sets stay as they are; the model clears and refreshes the content.
        if (m_info)
            m_info->loadSyncSettingsEnabled();
        refreshToolbar();
    });
    // Section and drill are the two inputs of ownsNavigationChrome, so a change of either can hand
    // the toolbar and window title to or from this shelf.
    connect(&m_model, &LibraryModel::contentSectionChanged, this, [this] { refreshToolbar(); });
    connect(&m_model.navigation, &MainSurfaceNavigationStore::drillChanged, this, [this] { refreshToolbar(); });
    if (m_playback)
        connect(m_playback, &PlaybackEngine::currentTrackChanged, this, [this] { refreshBottomPadding(); });
    // Reacts to the store and not to the shelf's own setters, so a change written elsewhere has
    // the same effect. The playback bar's style matters here because it decides how much bottom
    // room the lists need.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == musicViewKey) {
            exitSelectionMode();
            refreshContent();
        } else if (key == showsInfoPanelKey) {
            if (m_info)
                m_info->setVisible(showsInfoPanel());
            refreshToolbar();
        } else if (key == QStringLiteral("playbackBarStyle")) {
            refreshBottomPadding();
        }
    });
    refreshContent();
    // Not redundant after refreshContent: with "songs" stored and tracks present that method
    // returns early, as the song list is not built yet, and reaches neither the padding nor the
    // toolbar.
    refreshBottomPadding();
    refreshToolbar();
}

DeviceLibraryShelfView::~DeviceLibraryShelfView() = default;

// Builds the shelf with the shared settings and the system's motion preference, or returns null
// without an environment. The view comes back without a parent.
QWidget* DeviceLibraryShelfView::make(BrowseEnvironment* environment)
{
    if (!environment)
        return nullptr;
    auto* view = new DeviceLibraryShelfView(environment->model(), &environment->engine(), SettingsStore::standard(),
                                            MotionPreference::system(), environment);
    // The second callback is empty because the shelf draws no skeleton placeholders; just the
    // tokens concern it.
    environment->followThemeAndSkeletons(view, [view](const ThemeTokens& tokens) { view->setTokens(tokens); }, [](bool) {});
    return view;
}

void DeviceLibraryShelfView::registerSurface(BrowseSurfaceFactories& factories)
{
    factories.setSectionFactory(LibraryNavigation::Section::deviceLibrary, &DeviceLibraryShelfView::make);
}

// True while the device section is showing and nothing is drilled into over it. The toolbar host
// and the window title both depend on this answer.
bool DeviceLibraryShelfView::ownsNavigationChrome() const
{
    return m_model.contentSection() == LibraryNavigation::Section::deviceLibrary && !m_model.navigation.drill();
}

// Read from the store on every call, with no copy kept in the view, so the picker, the lists and
// the selection cannot disagree about which view is current.
DeviceLibraryShelfView::MusicView DeviceLibraryShelfView::musicView() const
{
    return musicViewFrom(m_settings.stringValue(musicViewKey));
}

void DeviceLibraryShelfView::setMusicView(MusicView view)
{
    m_settings.setString(musicViewKey, view == MusicView::songs ? QStringLiteral("songs") : QStringLiteral("albums"));
    // The stored text may already have read that way: leaving selection mode does not wait for a change.
    exitSelectionMode();
    refreshContent();
}

// The panel shows until the user has stored a choice.
bool DeviceLibraryShelfView::showsInfoPanel() const { return m_settings.boolValue(showsInfoPanelKey).value_or(true); }

// Just stores the value. The valueChanged handler in the constructor then shows or hides the panel
// and relabels the toggle.
void DeviceLibraryShelfView::setShowsInfoPanel(bool shows) { m_settings.setBool(showsInfoPanelKey, shows); }

void DeviceLibraryShelfView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    // Remembered for buildSongList and buildInfoPanel: tokens that arrive before those widgets
    // exist are applied when they are built.
    m_hasTokens = true;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, tokens.background);
    palette.setColor(QPalette::WindowText, tokens.foreground);
    setPalette(palette);
    // Order matters: this sweep gives every label in the column the foreground colour, including
    // those inside the grid and the selection bar. The muted labels are recoloured right after it,
    // and the grid and bar get their tokens later still.
    for (QLabel* label : m_musicColumn->findChildren<QLabel*>())
        shelfInk(label, tokens.foreground);
    for (QLabel* label : {m_help, m_trailing, m_empty->findChild<QLabel*>(QStringLiteral("deviceLibraryEmptyHint"))})
        shelfInk(label, tokens.muted);
    if (auto* icon = m_empty->findChild<QLabel*>(QStringLiteral("deviceLibraryEmptyIcon")))
        icon->setPixmap(ThemeAssets::symbolPixmap(QStringLiteral("iphone.and.arrow.forward"),
                                                  ThemeStyles::metrics(TextStyle::LargeTitle).pixelSize + 8, tokens.muted,
                                                  devicePixelRatioF()));
    for (QToolButton* button : {m_refresh, m_select, m_infoToggle})
        shelfInk(button, tokens.foreground);
    m_refresh->setIcon(ThemeAssets::symbolIcon(QStringLiteral("arrow.clockwise"), tokens.foreground));
    m_infoToggle->setIcon(ThemeAssets::symbolIcon(QStringLiteral("sidebar.right"), tokens.foreground));
    m_grid->setTokens(tokens);
    if (m_songs)
        m_songs->setTokens(tokens);
    if (m_info)
        m_info->setTokens(tokens);
    m_bar->setTokens(tokens);
    // The header's small icon is a pixmap drawn in the muted colour, so a new palette alone would
    // not change it.
    refreshHeader();
    update();
}

// ---- Content ----

void DeviceLibraryShelfView::refreshContent()
{
    // Read once so that the picker and the page shown below follow the same answer.
    const MusicView view = musicView();
    {
        // Brings the picker in line with the stored view while the group's signals are held, so
        // this sync is not announced as a choice by the user.
        const QSignalBlocker blocker(m_viewGroup);
        if (QAbstractButton* button = m_viewGroup->button(int(view)))
            button->setChecked(true);
    }
    // The test is on the tracks for both views, so the empty page does not depend on which view is
    // chosen.
    if (m_model.deviceLibraryResolvedTracks().isEmpty()) {
        // While a refresh runs with no tracks yet the empty state shows: there is no spinner of its own.
        // The lists let go of the last device's rows (and their thumbnails) too.
        m_grid->setAlbums({});
        if (m_songs)
            m_songs->setTracks({});
        m_stack->setCurrentWidget(m_empty);
    } else if (view == MusicView::songs) {
        if (!m_songs)
            return; // built before the first paint, and it fills itself then
        m_songs->setTracks(m_model.deviceLibraryResolvedTracks());
        m_stack->setCurrentWidget(m_songs);
    } else {
        m_grid->setAlbums(m_model.deviceLibraryResolvedAlbums());
        m_stack->setCurrentWidget(m_grid);
    }
    // Comes after the lists are filled, so the selection state is handed to the new rows. It also
    // refreshes the header and the bottom padding.
    refreshSelection();
    refreshToolbar();
}

void DeviceLibraryShelfView::refreshHeader()
{
    // Changing the view ends selection mode and discards what was chosen, so the picker is locked
    // once something is selected. In selection mode with nothing chosen it stays usable.
    m_viewPicker->setEnabled(!(m_isSelecting && hasSelection()));
    if (m_isSelecting) {
        m_trailingIcon->hide();
        m_trailing->setText(selectionHint());
    } else {
        m_trailingIcon->show();
        m_trailingIcon->setPixmap(ThemeAssets::symbolPixmap(QStringLiteral("music.note.list"), 12, m_tokens.muted, devicePixelRatioF()));
        m_trailing->setText(trackCountLabel(m_model.deviceLibraryResolvedTrackCount()));
    }
}

void DeviceLibraryShelfView::refreshToolbar()
{
    const bool hasTracks = !m_model.deviceLibraryResolvedTracks().isEmpty();
    // With no tracks there is nothing to select, so the button goes away, whichever view is
    // stored.
    m_select->setVisible(hasTracks);
    m_select->setText(m_isSelecting ? QStringLiteral("Done") : QStringLiteral("Select"));
    m_select->setAccessibleName(m_select->text());
    m_select->setToolTip(m_isSelecting ? QStringLiteral("Exit selection mode") : QStringLiteral("Select albums or songs to remove"));
    const bool shows = showsInfoPanel();
    m_infoToggle->setText(shows ? QStringLiteral("Hide Device Info") : QStringLiteral("Show Device Info"));
    m_infoToggle->setAccessibleName(m_infoToggle->text());
    m_infoToggle->setToolTip(shows ? QStringLiteral("Hide the device info panel") : QStringLiteral("Show storage and sync settings"));
    if (m_environment)
        m_environment->toolbar().refresh();
    // The title is written just when the shelf owns the chrome, is on screen and sits inside
    // another window. A hidden shelf that still gets model signals thus leaves the title alone.
    if (ownsNavigationChrome() && isVisible() && window() != this)
        window()->setWindowTitle(m_model.deviceLibraryShelfTitle());
}

void DeviceLibraryShelfView::refreshBottomPadding()
{
    // The playback bar is counted as present when the engine has a current track.
    const bool hasBar = m_playback && m_playback->currentTrack().has_value();
    const PlaybackBarStyle style = m_settings.stringValue(QStringLiteral("playbackBarStyle")) == QStringLiteral("compact")
                                       ? PlaybackBarStyle::compact
                                       : PlaybackBarStyle::bar;
    // The larger of two needs wins, not their sum. With a selection bar 44 high the lists need 44
    // + 16 + 12 = 72, so a playback padding of 60 is raised to 72 and one of 90 stays.
    double padding = BrowseScrollChromeMetrics::splitViewPanelBottomPadding(hasBar, style, 0);
    // The floating selection bar covers the column's foot: the last row or tile must scroll clear
    // of it while it shows.
    if (m_bar && m_bar->isPresent())
        padding = std::max(padding, double(m_bar->sizeHint().height() + kBulkBarInset + kBulkBarGap));
    m_grid->setBottomPadding(padding);
    if (m_songs)
        m_songs->setBottomPadding(int(padding));
    if (m_info)
        m_info->setBottomPadding(int(padding));
}

// Runs from the event queue. Until then the song view has no page, so the closing refreshContent
// is what first fills and shows it when "songs" is stored.
void DeviceLibraryShelfView::buildSongList()
{
    m_songs = new DeviceLibrarySongList;
    DeviceLibraryItemActions trackActions;
    trackActions.onToggleSelection = [this](int position, Qt::KeyboardModifiers modifiers) { handleTrackSelectionTap(position, modifiers); };
    trackActions.onRemove = [this](int position) {
        if (position < m_model.deviceLibraryResolvedTracks().size())
            m_model.removeDeviceLibraryTrack(m_model.deviceLibraryResolvedTracks()[position]);
    };
    trackActions.onContextMenu = [this](int position, const QPoint& globalPos) { openTrackMenu(position, globalPos); };
    m_songs->setActions(trackActions);
    // Without tokens yet the list waits for setTokens, which reaches it once m_songs is set.
    if (m_hasTokens)
        m_songs->setTokens(m_tokens);
    m_stack->addWidget(m_songs);
    refreshBottomPadding();
    refreshContent();
}

// Must run before the queued steps for the storage card, the placing and the sync settings, which
// use m_info untested. Queued calls to one object run in the order posted, so the constructor's
// list order is what guarantees this.
void DeviceLibraryShelfView::buildInfoPanel()
{
    // Out of the splitter until its storage card is in: the splitter shows it whole.
    m_info = new DeviceLibraryShelfInfoPanel(m_model, m_settings);
    if (m_hasTokens)
        m_info->setTokens(m_tokens);
}

void DeviceLibraryShelfView::placeInfoPanel()
{
    m_splitter->addWidget(m_info);
    // Has to follow addWidget, because a splitter that is showing also shows a widget added to it,
    // which would bring up a panel the user has switched off.
    m_info->setVisible(showsInfoPanel());
    // Extra width from a resize goes to the music column, and the panel keeps its width.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    // The sizes act as proportions when the splitter is not 1280 wide: at 960 they come out near
    // 720 and 240, within the widgets' own limits.
    m_splitter->setSizes({960, 320});
    refreshBottomPadding();
}

// ---- Selection ----

std::optional<int> DeviceLibraryShelfView::selectionAnchorIndex() const
{
    // Albums and tracks have separate selections, each with its own keys and anchor, and the
    // current view decides which one answers.
    return musicView() == MusicView::songs ? m_tracks.anchor : m_albums.anchor;
}

bool DeviceLibraryShelfView::hasSelection() const { return selectionCount() > 0; }

qsizetype DeviceLibraryShelfView::selectionCount() const
{
    // Counts the current view's set alone; keys held for the other view do not show the bar or
    // lock the picker.
    return musicView() == MusicView::songs ? m_tracks.keys.size() : m_albums.keys.size();
}

// Changes the mode and keeps the chosen keys. Use exitSelectionMode to leave, as that clears them.
void DeviceLibraryShelfView::setSelecting(bool selecting)
{
    m_isSelecting = selecting;
    refreshSelection();
    refreshToolbar();
}

void DeviceLibraryShelfView::handleAlbumSelectionTap(int visibleIndex, Qt::KeyboardModifiers modifiers)
{
    // A selection click on a tile enters selection mode by itself, without the toolbar's Select
    // button.
    m_isSelecting = true;
    // The keys are gathered in the model's present order so that visibleIndex points at the
    // clicked album. The selection holds keys and not positions, so it still names the same albums
    // after the list is reordered.
    QList<QString> keys;
    for (const AlbumSummary& album : m_model.deviceLibraryResolvedAlbums())
        keys.append(album.albumKey);
    m_albums.click(keys, visibleIndex, modifiers);
    refreshSelection();
    refreshToolbar();
}

void DeviceLibraryShelfView::handleTrackSelectionTap(int visibleIndex, Qt::KeyboardModifiers modifiers)
{
    m_isSelecting = true;
    // Track ids in list order, for the same reason as the album keys: the index is meaningful just
    // against this order.
    QList<qint64> ids;
    for (const Track& track : m_model.deviceLibraryResolvedTracks())
        ids.append(track.id);
    m_tracks.click(ids, visibleIndex, modifiers);
    refreshSelection();
    refreshToolbar();
}

void DeviceLibraryShelfView::exitSelectionMode()
{
    m_isSelecting = false;
    // Both selections are reset, not just the current view's, so nothing chosen earlier reappears
    // after a switch of view.
    m_albums = {};
    m_tracks = {};
    refreshSelection();
    refreshToolbar();
}

void DeviceLibraryShelfView::removeSelectedItems()
{
    // The current lists are filtered by the chosen keys, so a key whose item has since left the
    // shelf is ignored. The items are copied out first, because removing them changes the lists
    // being walked.
    if (musicView() == MusicView::songs) {
        QList<Track> tracks;
        for (const Track& track : m_model.deviceLibraryResolvedTracks())
            if (m_tracks.keys.contains(track.id))
                tracks.append(track);
        m_model.removeDeviceLibraryTracks(tracks);
    } else {
        QList<AlbumSummary> albums;
        for (const AlbumSummary& album : m_model.deviceLibraryResolvedAlbums())
            if (m_albums.keys.contains(album.albumKey))
                albums.append(album);
        m_model.removeDeviceLibraryAlbums(albums);
    }
    // Runs last because it clears the keys that the filters above read.
    exitSelectionMode();
}

void DeviceLibraryShelfView::refreshSelection()
{
    m_grid->setSelection(m_isSelecting, m_albums.keys);
    if (m_songs)
        m_songs->setSelection(m_isSelecting, m_tracks.keys);
    const bool songs = musicView() == MusicView::songs;
    m_bar->setSelection(selectionCount(), songs ? QStringLiteral("track") : QStringLiteral("album"));
    // In selection mode the bar shows even with a count of 0, so the way out is at hand before the
    // first choice.
    const bool present = m_isSelecting || hasSelection();
    // The change is animated just when the shelf is on screen and reduced motion is off.
    m_bar->setPresent(present, !m_motion.reduceMotion() && isVisible());
    placeBar();
    // Must follow setPresent, as the padding depends on whether the bar is present.
    refreshBottomPadding();
    refreshHeader();
}

// No layout manages the bar, so it is placed again whenever the shelf is resized or shown or the
// selection changes, and raised above the column's other children.
void DeviceLibraryShelfView::placeBar()
{
    m_bar->place(m_musicColumn->rect(), kBulkBarInset);
    m_bar->raise();
}

void DeviceLibraryShelfView::keyPressEvent(QKeyEvent* event)
{
    // Escape is used up just when there is a selection or its mode to leave. Otherwise it is
    // ignored like the other keys, and Qt offers it to the parent widget.
    if (event->key() == Qt::Key_Escape && (m_isSelecting || hasSelection())) {
        exitSelectionMode();
        event->accept();
        return;
    }
    event->ignore();
}

// ---- Menus ----

void DeviceLibraryShelfView::openAlbumMenu(int position, const QPoint& globalPos)
{
    if (position >= m_model.deviceLibraryResolvedAlbums().size())
        return;
    // A copy, because the Remove command keeps it until the user picks the item, and by then the
    // model's list may have changed.
    const AlbumSummary album = m_model.deviceLibraryResolvedAlbums()[position];
    QList<TrackListMenuItem> items;
    // In selection mode the menu shrinks to Remove from Device, which acts on the album under the
    // pointer and not on the whole selection.
    if (!m_isSelecting) {
        items = AlbumContextMenu::items(m_model, m_playback, {album, m_model.deviceLibraryTracks(album)});
        items.append(TrackListMenuItem::divider());
    }
    TrackListMenuItem remove = TrackListMenuItem::command(QStringLiteral("Remove from Device"), QStringLiteral("trash"),
                                                          [this, album] { m_model.removeDeviceLibraryAlbum(album); });
    remove.destructive = true;
    items.append(remove);
    popupTrackListMenu(items, this, globalPos, QString::fromLatin1(AlbumContextMenu::kMenuTitle));
}

void DeviceLibraryShelfView::openTrackMenu(int position, const QPoint& globalPos)
{
    // Unlike the album menu, this one does not open at all in selection mode.
    if (m_isSelecting || position >= m_model.deviceLibraryResolvedTracks().size())
        return;
    const Track track = m_model.deviceLibraryResolvedTracks()[position];
    TrackListMenuItem remove = TrackListMenuItem::command(QStringLiteral("Remove from Device"), QStringLiteral("trash"),
                                                          [this, track] { m_model.removeDeviceLibraryTrack(track); });
    remove.destructive = true;
    popupTrackListMenu({remove}, this, globalPos);
}

// ---- Drops ----

namespace {

// True when either form, a list or a single item, can be decoded from the data; null data counts
// as no payload.
bool carriesDevicePayload(const QMimeData* data)
{
    return data && (DeviceLibraryDropPayloadList::fromMimeData(*data) || DeviceLibraryDropPayload::fromMimeData(*data));
}

} // namespace

void DeviceLibraryShelfView::setDropTargeted(bool targeted)
{
    // Nothing is touched while the state stays the same. When it turns on, the outline is fitted
    // to the shelf's present size and raised above the splitter.
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    m_highlight->setGeometry(rect());
    m_highlight->setVisible(targeted);
    m_highlight->raise();
}

bool DeviceLibraryShelfView::dropLists(const QList<DeviceLibraryDropPayloadList>& lists)
{
    // The lists are joined so that the model gets one assignment: lists of 2 and 3 items arrive as
    // a single call with 5.
    QList<DeviceLibraryDropPayload> items;
    for (const DeviceLibraryDropPayloadList& list : lists)
        items += list.items;
    return dropItems(items);
}

bool DeviceLibraryShelfView::dropItems(const QList<DeviceLibraryDropPayload>& items)
{
    // The result tells whether a device was selected to receive the drop, not how many items were
    // added; an empty list with a device selected still returns true.
    const std::optional<QString>& device = m_model.selectedDeviceLibraryDeviceId();
    if (!device)
        return false;
    m_model.assignDeviceLibraryPayloads(items, *device);
    return true;
}

// Accepting here is what makes Qt deliver the later move and drop events to the shelf, so other
// data is turned away at this point.
void DeviceLibraryShelfView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!carriesDevicePayload(event->mimeData())) {
        event->ignore();
        return;
    }
    setDropTargeted(true);
    event->acceptProposedAction();
}

void DeviceLibraryShelfView::dragMoveEvent(QDragMoveEvent* event)
{
    if (carriesDevicePayload(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DeviceLibraryShelfView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void DeviceLibraryShelfView::dropEvent(QDropEvent* event)
{
    // A drop ends the drag without a leave event, so the outline has to be taken down here too.
    setDropTargeted(false);
    const QMimeData* data = event->mimeData();
    bool accepted = false;
    if (data) {
        // The list form is tried first and the single item just when there is no list, so a drag
        // that carries both is assigned once.
        if (const std::optional<DeviceLibraryDropPayloadList> list = DeviceLibraryDropPayloadList::fromMimeData(*data))
            accepted = dropLists({*list});
        else if (const std::optional<DeviceLibraryDropPayload> item = DeviceLibraryDropPayload::fromMimeData(*data))
            accepted = dropItems({*item});
    }
    // Without a selected device the drop is refused, so the drag's source is not told that its
    // data was taken.
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void DeviceLibraryShelfView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The outline is in no layout, so it has to follow the shelf's size by hand, also when the
    // window is resized during a drag.
    m_highlight->setGeometry(rect());
    placeBar();
}

void DeviceLibraryShelfView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeBar();
    // Needed on every show, since the window title is set just while the shelf is visible and
    // earlier refreshes may have skipped it.
    refreshToolbar();
    if (m_appeared)
        return;
    // What follows belongs to the first appearance; later shows stop at the test above.
    m_appeared = true;
    // A refresh is asked for just when there is nothing to show and none is running, so tracks
    // already loaded appear at once.
    if (m_model.deviceLibraryResolvedTracks().isEmpty() && !m_model.deviceLibraryShelfLoading())
        m_model.scheduleDeviceLibraryShelfRefresh(std::nullopt);
    // On a first show that comes before the queued build steps there is no panel yet, hence the
    // test.
    if (m_info)
        m_info->loadSyncSettingsEnabled();
    // Reported even while the model is still loading; the loading field tells the two cases apart.
    BrowseSurfaceReadyProbe::markContentReady(
        QStringLiteral("Device Library"),
        QStringLiteral("items=%1 tracks=%2 loading=%3")
            .arg(m_model.deviceLibraryShelfItems().size())
            .arg(m_model.deviceLibraryResolvedTrackCount())
            .arg(m_model.deviceLibraryShelfLoading() ? QStringLiteral("true") : QStringLiteral("false")));
}

// Looks the button up by the same enum id that the picker was built with.
QAbstractButton* DeviceLibraryShelfView::musicViewButton(MusicView view) const { return m_viewGroup->button(int(view)); }

} // namespace kavro
