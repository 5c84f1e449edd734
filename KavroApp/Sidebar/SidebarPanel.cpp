/*
 * Builds the sidebar's scrolling column and keeps its rows in step with the snapshot, the library
 * model and the hub. buildColumn makes the containers once; the rebuild methods then fill them,
 * and replaced rows are hidden and deleted later because one may still be running its click. The
 * keyboard position is an index into one flat walk over the rows, moved and restored in
 * eventFilter and redrawn by applyKeyboardRow. A reorder drag is a session plus one insertion slot
 * per list: drag events only move the slot, and the change reaches the model after the drag has
 * returned.
 */
#include "KavroApp/Sidebar/SidebarPanel.h"

#include <utility>
#include <QAccessible>
#include <QFocusEvent>

#include "KavroApp/Theme/KeyboardFocusRing.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/LibraryFolderContextMenu.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Indexing/LibraryFolderDropTarget.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Playlists/PlaylistContextMenu.h"
#include "KavroApp/Support/PlaylistNamePrompt.h"
#include "KavroApp/Sidebar/SidebarDevicesSection.h"
#include "KavroApp/Sidebar/SidebarRows.h"
#include "KavroApp/Support/DestructiveConfirmation.h"
#include "KavroApp/Model/ListKeys.h"
#include "KavroApp/Sidebar/SidebarSections.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QDrag>
#include <QMessageBox>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QApplication>
#include <QVBoxLayout>

namespace kavro {

using Section = LibraryNavigation::Section;

namespace {

// Focus the menu bar, a menu or another window (Settings, a box) takes and gives back, the
// column's rows unchanged under it.
bool isMomentaryFocusChange(Qt::FocusReason reason)
{
    return reason == Qt::MenuBarFocusReason || reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

// The walk mixes two unrelated row classes, so each helper here tries both casts. A widget of
// neither class counts as not selected.
bool walkRowSelected(const QWidget* row)
{
    if (const auto* nav = qobject_cast<const SidebarRow*>(row))
        return nav->isSelected();
    const auto* device = qobject_cast<const SidebarDeviceLibraryDropRow*>(row);
    return device && device->isSelected();
}

void setWalkRowCurrent(QWidget* row, bool current, bool drawn)
{
    if (auto* nav = qobject_cast<SidebarRow*>(row))
        nav->setKeyboardCurrent(current, drawn);
    else if (auto* device = qobject_cast<SidebarDeviceLibraryDropRow*>(row))
        device->setKeyboardCurrent(current, drawn);
}

void activateWalkRow(QWidget* row)
{
    if (auto* nav = qobject_cast<SidebarRow*>(row))
        nav->activate();
    else if (auto* device = qobject_cast<SidebarDeviceLibraryDropRow*>(row))
        device->activate();
}


constexpr int kColumnSide = 10;
constexpr int kColumnTop = 12;
constexpr int kColumnBottom = 32;
constexpr int kSectionSpacing = 14;
constexpr int kHeaderHeight = 22;

QFont headerFont() { return ThemeStyles::font(TextStyle::Caption, QFont::DemiBold); }

// A section title in upper case, muted, inset 10; the buttons (if any) sit at its trailing end.
// Entering or leaving its rectangle reports the hover.
class SectionHeader final : public QWidget {
public:
    SectionHeader(ThemeController& theme, QString title, QWidget* parent)
        : QWidget(parent), m_theme(theme), m_title(std::move(title))
    {
        setObjectName(QStringLiteral("SidebarSectionHeader"));
        setAccessibleName(m_title);
        setFixedHeight(kHeaderHeight);
        setFont(headerFont());
        m_buttons = new QHBoxLayout(this);
        m_buttons->setContentsMargins(kColumnSide, 0, kColumnSide, 0);
        m_buttons->setSpacing(4);
        // The stretch comes first, so buttons added later are pushed to the trailing end.
        m_buttons->addStretch(1);
    }

    void addButton(QWidget* button) { m_buttons->addWidget(button); }
    // Called with true on entry and false on leaving. It may stay unset, as it does for the Browse
    // header.
    std::function<void(bool)> onHover;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_theme.tokens().muted);
        painter.setFont(font());
        painter.drawText(rect().adjusted(kColumnSide, 0, -kColumnSide, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         m_title.toUpper());
    }
    void enterEvent(QEnterEvent* event) override
    {
        QWidget::enterEvent(event);
        if (onHover)
            onHover(true);
    }
    void leaveEvent(QEvent* event) override
    {
        QWidget::leaveEvent(event);
        if (onHover)
            onHover(false);
    }

private:
    ThemeController& m_theme;
    QString m_title;
    QHBoxLayout* m_buttons;
};

// Holds the "All Libraries" row, inset 4, and draws the folder drop highlight behind and around it.
class DropWell final : public QWidget {
public:
    DropWell(ThemeController& theme, std::function<bool()> targeted, QWidget* parent)
        : QWidget(parent), m_theme(theme), m_targeted(std::move(targeted))
    {
        setObjectName(QStringLiteral("AllLibrariesDropWell"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The state is asked for at each paint and not stored, so whoever changes it must also
        // call update on the well, as setLibraryDropTargeted does.
        if (!m_targeted())
            return;
        const QColor accent = m_theme.tokens().accent;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, 0.08));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        // An inner stroke: the 2-point line lies inside the shape.
        QPen pen(withOpacity(accent, 0.85), 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The inset of 1 takes 1 off the radius as well, 10 to 9, so the stroke runs parallel to
        // the filled shape's corner.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
    }

private:
    ThemeController& m_theme;
    std::function<bool()> m_targeted;
};

// Where a dragged folder would land: its symbol and title, muted, in a dashed accent outline.
class LandingPreview final : public QWidget {
public:
    LandingPreview(ThemeController& theme, QWidget* parent) : QWidget(parent), m_theme(theme)
    {
        setObjectName(QStringLiteral("SidebarReorderLandingPreview"));
        setFixedHeight(SidebarReorderMetrics::landingHeight);
        setFont(ThemeStyles::font(TextStyle::Body));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    // This hides QWidget::show, so the base version is named inside. The update is needed when the
    // preview is already visible and only its text or symbol changes.
    void show(const QString& title, const QString& systemImage)
    {
        m_title = title;
        m_systemImage = systemImage;
        QWidget::show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeTokens& tokens = m_theme.tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(withOpacity(tokens.accent, 0.7), 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt measures dashes in pen widths, so dividing by the width of 1.5 gives 5 points drawn
        // and 3 points left open.
        pen.setDashPattern({5 / 1.5, 3 / 1.5});
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        const int side = SidebarRowMetrics::iconSide;
        const QPixmap symbol = ThemeAssets::symbolPixmap(m_systemImage, side, tokens.muted, devicePixelRatioF());
        painter.drawPixmap(QRect(10, (height() - side) / 2, side, side), symbol);
        painter.setPen(tokens.muted);
        // The 28 is the left inset 10, the gap 8 and the right inset 10. With a symbol 16 wide in
        // a preview 180 wide, the text starts at 34, is 136 wide and ends at 170.
        const QRect text(10 + side + 8, 0, std::max(0, width() - 28 - side), height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(m_title, Qt::ElideRight, text.width()));
    }

private:
    ThemeController& m_theme;
    QString m_title;
    QString m_systemImage;
};

// The drag image: the row's symbol and title on the surface, 210 wide, a little translucent.
QPixmap dragPreview(const ThemeTokens& tokens, const QString& title, const QString& systemImage, qreal ratio)
{
    const QFont font = ThemeStyles::font(TextStyle::Body);
    const QFontMetrics metrics(font);
    const QSize size(210, 12 + std::max(metrics.height(), SidebarRowMetrics::iconSide));
    // The pixmap is allocated in device pixels and then told its ratio, so the painting below
    // works in points: at ratio 2 it is 420 pixels wide for 210 points.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.92);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.surface);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size), 6, 6);
    const int side = SidebarRowMetrics::iconSide;
    painter.drawPixmap(QRect(10, (size.height() - side) / 2, side, side),
                       ThemeAssets::symbolPixmap(systemImage, side, tokens.foreground, ratio));
    painter.setFont(font);
    painter.setPen(tokens.foreground);
    const QRect text(10 + side + 8, 0, size.width() - 28 - side, size.height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(title, Qt::ElideRight, text.width()));
    return pixmap;
}

// The layout belongs to the widget it is installed on, so callers need not keep the returned
// pointer.
QVBoxLayout* stack(QWidget* widget, int spacing, QMargins margins = {})
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// Old rows may be running their own click when the model's answer rebuilds the section.
void retire(QList<SidebarRow*>& rows)
{
    for (SidebarRow* row : std::as_const(rows)) {
        // deleteLater waits for the event loop. Hiding at once keeps the old row off the screen
        // and out of the layout's sizes until then.
        row->hide();
        row->deleteLater();
    }
    // The pointers die soon after this, so no list may keep them. Lists that hold a subset of the
    // same rows are cleared by their own rebuild method.
    rows.clear();
}

} // namespace

SidebarPanelColumn::SidebarPanelColumn(BrowseEnvironment& environment, QWidget* parent)
    : SidebarPanelColumn(environment, Scheduler::main(), parent)
{
}

SidebarPanelColumn::SidebarPanelColumn(BrowseEnvironment& environment, Scheduler& scheduler, QWidget* parent)
    : QScrollArea(parent), m_environment(environment), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("SidebarPanel"));
    setAccessibleName(QStringLiteral("Sidebar"));
    // One Tab stop for the sidebar: its column, whose rows the arrows walk.
    setFocusPolicy(Qt::NoFocus);
    setMinimumWidth(200);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The containers must exist before the connections below and the first rebuild, since those
    // handlers put rows into them.
    buildColumn();

    ThemeController& theme = environment.theme();
    connect(&theme, &ThemeController::tokensChanged, this, [this] {
        // The rows read the theme's tokens as they paint, so a theme change needs only a repaint
        // and no rebuild. The search is recursive and reaches nested rows and headers too.
        m_column->update();
        for (QWidget* child : m_column->findChildren<QWidget*>())
            child->update();
    });
    LibraryModel& model = environment.model();
    // The library rows read the selected source and the folder list live, beside the snapshot.
    connect(&model, &LibraryModel::selectedLibraryFolderIdChanged, this, &SidebarPanelColumn::rebuildLibrary);
    connect(&model, &LibraryModel::libraryFoldersChanged, this, &SidebarPanelColumn::rebuildLibrary);
    // A library without folders may finish loading with no change to its folder list, so the
    // loaded flag must be able to end the reservation by itself.
    connect(&model, &LibraryModel::isBrowseContentLoadedChanged, this, &SidebarPanelColumn::reserveLibraryFoldersPlace);
    // Every change of a device's cached status rebuilds the device rows with fresh texts.
    connect(&model, &LibraryModel::deviceLibrarySidebarRevisionChanged, this, &SidebarPanelColumn::rebuildDevices);
    connect(&model.lanHub, &KavroLANHubController::pairedDevicesChanged, this, &SidebarPanelColumn::rebuildDevices);
    connect(&model.lanHub, &KavroLANHubController::isAdvertisingChanged, this, &SidebarPanelColumn::rebuildDevices);
    connect(&model.lanHub, &KavroLANHubController::hubNameChanged, this, &SidebarPanelColumn::rebuildDevices);
    // The name prompt leaves the keys nowhere once a name is given: what it made takes them (a new
    // smart playlist's editor), else the new playlist's row here.
    connect(&model, &LibraryModel::playlistCreated, this, [this](qint64 id) {
        if (!keysLeftNowhere())
            return;
        // The id is stored before the section opens, because opening it rebuilds the rows and that
        // rebuild already tries to hand over the keys. The direct call below covers a section that
        // was open and lists the playlist. If the row does not exist yet, the id waits for the
        // next rebuild.
        m_keysToPlaylist = id;
        setPlaylistsExpanded(true);
        givePlaylistRowTheKeys();
    });
    rebuild();
}

SidebarPanelColumn::~SidebarPanelColumn() = default;

// Runs once, from the constructor. The rebuild methods later swap the rows inside the containers
// made here, so the pointers stored along the way stay valid.
void SidebarPanelColumn::buildColumn()
{
    ThemeController& theme = m_environment.theme();
    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("SidebarColumn"));
    m_column->setAutoFillBackground(false);
    m_column->setFocusPolicy(Qt::StrongFocus);
    m_column->setAccessibleName(QStringLiteral("Sidebar"));
    m_column->setProperty(KeyboardFocusRing::drawsOwnFocusProperty, true); // its rows ring the keys' row
    // The column is a plain QWidget, so its key and focus events are handled in this class's
    // eventFilter.
    m_column->installEventFilter(this);
    // Focus given to any other control after the column's was cleared: the row left is no longer
    // where the keys come back to.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // A null widget means focus was cleared, which is the very case the remembered row is kept
        // for. Only a real control other than the column drops it.
        if (now && now != m_column && m_keyboardAwayCleared) {
            m_keyboardAwayCleared = false;
            m_keyboardIndexAway = -1;
        }
    });
    auto* column = stack(m_column, kSectionSpacing, QMargins(kColumnSide, kColumnTop, kColumnSide, kColumnBottom));

    m_pinned = new QWidget(m_column);
    stack(m_pinned, 2);
    column->addWidget(m_pinned);

    // Library: header, then "All Libraries" in its drop well, then the folders.
    auto* library = new QWidget(m_column);
    auto* libraryStack = stack(library, 4);
    auto* header = new SectionHeader(theme, QStringLiteral("Library"), library);
    m_libraryHeader = header;
    header->onHover = [this](bool hovered) { setLibrarySectionHovered(hovered); };
    // The callback reads m_libraryExpanded at the click, so one button both opens and closes the
    // list.
    m_libraryChevron = new SidebarIconButton(theme, QStringLiteral("chevron.down"),
                                             ThemeStyles::font(TextStyle::Caption2, QFont::Bold), false, 22,
                                             QStringLiteral("Hide Library Folders"),
                                             [this] { setLibraryExpanded(!m_libraryExpanded); }, header);
    m_libraryPlus = new SidebarIconButton(theme, QStringLiteral("plus"), ThemeStyles::font(TextStyle::Caption, QFont::DemiBold),
                                          false, 22, QStringLiteral("Add Library Folder"),
                                          [this] { m_environment.model().addLibraryFolder(); }, header);
    header->addButton(m_libraryChevron);
    header->addButton(m_libraryPlus);
    libraryStack->addWidget(header);
    auto* sources = new QWidget(library);
    auto* sourcesStack = stack(sources, 0);
    m_allLibrariesWell = new DropWell(theme, [this] { return m_libraryDropTargeted; }, sources);
    m_dropTarget = new LibraryFolderDropTarget(m_environment.model(), m_allLibrariesWell,
                                               LibraryFolderDropTarget::Highlight::drawnByHost);
    // The drop target leaves the highlight to its host: its signal sets the flag that the well
    // reads when it paints.
    connect(m_dropTarget, &LibraryFolderDropTarget::activeChanged, this, &SidebarPanelColumn::setLibraryDropTargeted);
    sourcesStack->addWidget(m_allLibrariesWell);
    m_libraryFolders = new QWidget(sources);
    stack(m_libraryFolders, 0, QMargins(4, 0, 4, 4));
    // The list takes the drags and its rows do not, so positions arrive in the list's coordinates,
    // the same ones the rows' geometry uses.
    m_libraryFolders->setAcceptDrops(true);
    m_libraryFolders->installEventFilter(this);
    // The preview is a child of the list but not yet in its layout. refreshReorderLook puts it in
    // and takes it out during a drag.
    m_landing = new LandingPreview(theme, m_libraryFolders);
    sourcesStack->addWidget(m_libraryFolders);
    libraryStack->addWidget(sources);
    column->addWidget(library);

    // Browse: its header (no buttons) and the rows.
    auto* browse = new QWidget(m_column);
    auto* browseStack = stack(browse, 4);
    browseStack->addWidget(new SectionHeader(theme, SidebarBrowseSection::header, browse));
    m_browse = new QWidget(browse);
    stack(m_browse, 2);
    browseStack->addWidget(m_browse);
    column->addWidget(browse);

    // Playlists: header, "All Playlists", then the playlists.
    auto* playlists = new QWidget(m_column);
    auto* playlistsStack = stack(playlists, 4);
    auto* playlistsHeader = new SectionHeader(theme, QStringLiteral("Playlists"), playlists);
    m_playlistsHeader = playlistsHeader;
    playlistsHeader->onHover = [this](bool hovered) { setPlaylistsSectionHovered(hovered); };
    m_playlistsChevron = new SidebarIconButton(theme, QStringLiteral("chevron.down"),
                                               ThemeStyles::font(TextStyle::Caption2, QFont::Bold), false, 22,
                                               QStringLiteral("Hide Playlists"),
                                               [this] { setPlaylistsExpanded(!m_playlistsExpanded); }, playlistsHeader);
    m_playlistsPlus = new SidebarIconButton(theme, QStringLiteral("plus"), ThemeStyles::font(TextStyle::Caption, QFont::DemiBold),
                                            false, 22, QStringLiteral("New Playlist"), [this] { createPlaylistFromSidebar(); },
                                            playlistsHeader);
    playlistsHeader->addButton(m_playlistsChevron);
    playlistsHeader->addButton(m_playlistsPlus);
    playlistsStack->addWidget(playlistsHeader);
    auto* playlistRows = new QWidget(playlists);
    auto* playlistRowsStack = stack(playlistRows, 0);
    // "All Playlists" has a container of its own, so slot 0 in the list below means before the
    // first playlist and nothing can be dropped above this row.
    m_allPlaylists = new QWidget(playlistRows);
    stack(m_allPlaylists, 0, QMargins(4, 0, 4, 0));
    playlistRowsStack->addWidget(m_allPlaylists);
    m_playlistList = new QWidget(playlistRows);
    m_playlistList->setObjectName(QStringLiteral("SidebarPlaylistList"));
    stack(m_playlistList, 0, QMargins(4, 0, 4, 4));
    m_playlistList->setAcceptDrops(true);
    m_playlistList->installEventFilter(this);
    m_playlistLanding = new LandingPreview(theme, m_playlistList);
    playlistRowsStack->addWidget(m_playlistList);
    playlistsStack->addWidget(playlistRows);
    column->addWidget(playlists);

    // Devices: the header with the hub's dot, then the rows.
    auto* devices = new QWidget(m_column);
    devices->setObjectName(QStringLiteral("SidebarDevices"));
    auto* devicesStack = stack(devices, 4);
    m_devicesHeader = new SidebarDevicesHeader(theme, devices);
    devicesStack->addWidget(m_devicesHeader);
    m_devicesList = new QWidget(devices);
    stack(m_devicesList, 2, QMargins(4, 0, 4, 0));
    devicesStack->addWidget(m_devicesList);
    column->addWidget(devices);
    // The stretch takes up spare height, so in a tall window the sections stay together at the
    // top.
    column->addStretch(1);

    // The headers report a hover only when the pointer crosses their edge, so the starting state
    // has to be set by hand.
    setLibrarySectionHovered(false);
    setPlaylistsSectionHovered(false);
    // Handed over after its layout is in place, as QScrollArea expects, and owned by the scroll
    // area from here on.
    setWidget(m_column);
    // The column paints the sidebar's surface; the viewport behind it follows.
    auto paintSurface = [this] {
        QPalette palette = m_column->palette();
        palette.setColor(QPalette::Window, m_environment.theme().tokens().surface);
        m_column->setPalette(palette);
        m_column->setAutoFillBackground(true);
        viewport()->setPalette(palette);
        viewport()->setAutoFillBackground(true);
    };
    paintSurface();
    connect(&theme, &ThemeController::tokensChanged, this, paintSurface);

    auto* fade = browseScrollBottomFade(this, BrowseContentBottomScrollFade::Canvas::surface);
    fade->setTokens(theme.tokens());
    connect(&theme, &ThemeController::tokensChanged, fade, &BrowseContentBottomScrollFade::setTokens);

    // A window live resize neither scrolls the column nor shows its scroll bar.
    viewport()->installEventFilter(this);
    auto& resize = BrowseWindowLiveResizeGate::notifier();
    connect(&resize, &BrowseWindowLiveResizeGateNotifier::started, this, [this] {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    });
    connect(&resize, &BrowseWindowLiveResizeGateNotifier::ended, this, [this] {
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    });
}

void SidebarPanelColumn::setSnapshot(const SidebarPanel& snapshot)
{
    if (snapshot == m_snapshot)
        return;
    // Compared before m_snapshot is overwritten, since afterwards the old selection is gone.
    const bool selectionMoved = snapshot.selectedSection != m_snapshot.selectedSection
                                || snapshot.selectedPlaylistId != m_snapshot.selectedPlaylistId;
    m_snapshot = snapshot;
    ++m_applied;
    rebuild();
    // A section changed elsewhere (a shortcut, a menu) while the keys stand in the column: they
    // stand on the row now highlighted, not on the row they left.
    if (selectionMoved && m_keyboardIndex >= 0) {
        const QList<QWidget*> all = keyboardWalk();
        const auto selected = std::find_if(all.cbegin(), all.cend(), walkRowSelected);
        // With no highlighted row in the walk, the index stays where the rebuild left it.
        if (selected != all.cend()) {
            m_keyboardIndex = int(selected - all.cbegin());
            applyKeyboardRow();
        }
    }
}

void SidebarPanelColumn::rebuild()
{
    // The first three sections come before the playlists because rebuildPlaylists adds up their
    // row counts to find where its own rows start in the keyboard walk.
    rebuildPinned();
    rebuildLibrary();
    rebuildBrowse();
    rebuildPlaylists();
    rebuildDevices();
}

void SidebarPanelColumn::rebuildDevices()
{
    LibraryModel& model = m_environment.model();
    ThemeController& theme = m_environment.theme();
    const KavroLANHubController& hub = model.lanHub;
    m_devicesHeader->setHub(hub.isAdvertising(), hub.hubName());
    // retire takes lists of SidebarRow, and device rows are another class, so the same hide and
    // delayed delete is repeated here.
    for (SidebarDeviceLibraryDropRow* row : std::as_const(m_deviceRows)) {
        row->hide();
        row->deleteLater();
    }
    m_deviceRows.clear();
    const QList<MusicIndexPairedDevice>& devices = hub.pairedDevices();
    if (devices.isEmpty()) {
        SidebarDeviceLibraryDropRow::Actions pair;
        pair.onSelect = [this] {
            // The settings window opens on its Sync tab, now or the next time it shows.
            SettingsStore::standard().setBool(QStringLiteral("kavroLibrarySyncFocusSettingsTab"), true);
            // The flag above is stored first, so it is already in place when the window opens, and
            // it stays set if no open action is installed.
            if (m_environment.model().openSettingsWindowAction)
                m_environment.model().openSettingsWindowAction();
        };
        const bool on = hub.isAdvertising();
        auto* row = new SidebarDeviceLibraryDropRow(theme, QStringLiteral("Pair a device"), std::nullopt,
                                                    on ? QStringLiteral("iphone.and.arrow.forward") : QStringLiteral("iphone.slash"),
                                                    false, on, 0, false, pair, m_devicesList);
        row->setToolTip(SidebarDevicesSection::pairRowHelp(on, hub.hubName()));
        m_devicesList->layout()->addWidget(row);
        m_deviceRows.append(row);
        return;
    }
    // Each row gets the count because its menu offers "Forget Other Devices…" only from two on. A
    // change of the paired list rebuilds the rows, which keeps the number current.
    const int count = int(devices.size());
    for (const MusicIndexPairedDevice& device : devices) {
        // Copied by value into the callbacks, which outlive this loop and may outlive the device's
        // place in the hub's list.
        const QString id = device.deviceId;
        SidebarDeviceLibraryDropRow::Actions actions;
        actions.onSelect = [this, id] { m_environment.model().selectDeviceLibrary(id); };
        actions.onForgetOthers = [this, id] { askToForgetOthers(id); };
        actions.onForget = [this, device] { askToForget(device); };
        actions.onDropLists = [this, id](const QList<DeviceLibraryDropPayloadList>& lists) {
            QList<DeviceLibraryDropPayload> items;
            // The lists are joined into one assignment, so two lists of 3 and 2 items reach the
            // model as a single call with 5.
            for (const DeviceLibraryDropPayloadList& list : lists)
                items += list.items;
            m_environment.model().assignDeviceLibraryPayloads(items, id);
        };
        actions.onDropItems = [this, id](const QList<DeviceLibraryDropPayload>& items) {
            m_environment.model().assignDeviceLibraryPayloads(items, id);
        };
        // Both parts must hold: a device id in the snapshot highlights nothing while another
        // section is shown.
        const bool selected = m_snapshot.selectedSection == Section::deviceLibrary && m_snapshot.selectedDeviceLibraryDeviceId == id;
        auto* row = new SidebarDeviceLibraryDropRow(theme, device.deviceName, model.deviceLibrarySidebarSubtitle(device),
                                                    SidebarDevicesSection::devicesSystemImage(device.platform), selected, false,
                                                    count, true, actions, m_devicesList);
        // deviceRow finds a row by this property, since the row class itself knows no id.
        row->setProperty("deviceId", id);
        row->setToolTip(model.deviceLibrarySidebarHelp(device));
        m_devicesList->layout()->addWidget(row);
        m_deviceRows.append(row);
    }
}

QMessageBox* SidebarPanelColumn::forgetConfirmation() const { return m_forgetConfirmation.data(); }

SidebarDeviceLibraryDropRow* SidebarPanelColumn::deviceRow(const QString& deviceId) const
{
    for (SidebarDeviceLibraryDropRow* row : m_deviceRows)
        if (row->property("deviceId").toString() == deviceId)
            return row;
    return nullptr;
}

void SidebarPanelColumn::askToForget(const MusicIndexPairedDevice& device)
{
    // One confirmation at a time: an earlier box, of either kind, is closed before the next opens.
    if (m_forgetConfirmation)
        m_forgetConfirmation->close();
    // Set after the close above, because the earlier box's last callback clears this same member
    // and could otherwise wipe the new value.
    m_devicePendingForget = device;
    // The confirm callback holds its own copy of the id, so it does not depend on
    // m_devicePendingForget still being set when it runs.
    m_forgetConfirmation = openDestructiveConfirmation(
        window(), QStringLiteral("Forget Device?"),
        QStringLiteral("Removes \u201c") + device.deviceName
            + QStringLiteral("\u201d from this computer. Its Device library assignments are cleared. The phone must pair again to sync."),
        QStringLiteral("Forget Device"),
        [this, id = device.deviceId] { m_environment.model().revokePairedDevice(id); },
        [this] { m_devicePendingForget.reset(); });
}

void SidebarPanelColumn::askToForgetOthers(const QString& keepingDeviceId)
{
    if (m_forgetConfirmation)
        m_forgetConfirmation->close();
    // Set after the close for the same reason as in askToForget.
    m_forgetOthersKeepingDeviceId = keepingDeviceId;
    m_forgetConfirmation = openDestructiveConfirmation(
        window(), QStringLiteral("Forget Other Devices?"),
        QStringLiteral("Keeps this device paired and forgets the rest (ghost simulators)."), QStringLiteral("Forget Others"),
        [this, keepingDeviceId] { m_environment.model().revokeOtherPairedDevices(keepingDeviceId); },
        [this] { m_forgetOthersKeepingDeviceId.reset(); });
}

void SidebarPanelColumn::select(Section section) { m_environment.model().selectSection(section, false); }

void SidebarPanelColumn::rebuildPinned()
{
    SidebarPinnedNavSection section{m_snapshot.selectedSection, [this](Section s) { select(s); }};
    // An equal section would give the same rows, so the present ones stay. m_pinnedSection is null
    // before the first build, so that call goes through.
    if (m_pinnedSection && *m_pinnedSection == section)
        return;
    ++m_pinnedBuilds;
    retire(m_pinnedRows);
    for (const SidebarNavRowSpec& spec : SidebarPinnedNavSection::rows()) {
        auto* row = new SidebarNavRow(m_environment.theme(), spec.title, spec.systemImage,
                                      spec.section == section.selectedSection,
                                      [onSelect = section.onSelect, s = spec.section] { onSelect(s); }, {}, std::nullopt,
                                      m_pinned);
        m_pinned->layout()->addWidget(row);
        m_pinnedRows.append(row);
    }
    // Moved from only now: the loop above still needed its selection, and each row has taken its
    // own copy of the callback.
    m_pinnedSection = std::make_unique<SidebarPinnedNavSection>(std::move(section));
    // New rows know nothing of the keyboard, so the current row has to be marked again.
    applyKeyboardRow();
}

void SidebarPanelColumn::rebuildLibrary()
{
    using namespace SidebarLibrarySection;
    LibraryModel& model = m_environment.model();
    ThemeController& theme = m_environment.theme();
    retire(m_libraryRows);
    // These are the same objects as some of the rows just retired, so this list must be emptied
    // with the other or it would hold pointers about to die.
    m_folderRows.clear();
    const std::optional<qint64> selectedId = model.selectedLibraryFolderId();
    auto makeRow = [&](const SourceRow& source, QWidget* parent) {
        // Folders drag by their handle; "All Libraries" keeps the handle's slot so the titles line up.
        std::optional<SidebarReorderPayload> payload;
        // "All Libraries" has no folder id and so no payload, which means it cannot be dragged and
        // reserves the handle's slot instead.
        if (source.folderId)
            payload = SidebarReorderPayload{SidebarReorderPayload::Kind::libraryFolder, *source.folderId};
        // A rebuild can happen in the middle of a drag. The new row for the dragged folder is then
        // drawn as the source from the start.
        const bool isSource = payload && m_reorderSession && m_reorderSession->kind == payload->kind
                              && m_reorderSession->id == payload->id;
        auto* row = new SidebarStandardRow(
            theme, source.title, source.systemImage, source.isSelected,
            [&model, id = source.folderId] { model.selectLibrarySource(id); }, payload, !payload, isSource, parent);
        row->setToolTip(source.help);
        if (payload) {
            row->onReorderDragBegan = [this](const SidebarReorderPayload& p, const QString& title, const QString& symbol) {
                runReorderDrag(p, title, symbol);
            };
            m_folderRows.append(row);
            // The folder's actions; no details and no removal from here.
            row->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(row, &QWidget::customContextMenuRequested, this, [this, row, id = *source.folderId](const QPoint& at) {
                LibraryModel& m = m_environment.model();
                const auto& folders = m.libraryFolders();
                // The folder is looked up by id when the menu is asked for, so the menu uses its
                // present record. If it has left the list, no menu opens.
                const auto folder = std::find_if(folders.cbegin(), folders.cend(), [id](const LibraryFolderRoot& f) { return f.id == id; });
                if (folder == folders.cend())
                    return;
                LibraryFolderContextMenu::Inputs inputs;
                inputs.folder = *folder;
                popupTrackListMenu(LibraryFolderContextMenu::items(m, inputs, SettingsStore::standard()), row, row->mapToGlobal(at),
                                   QStringLiteral("Folder menu"));
            });
        }
        parent->layout()->addWidget(row);
        m_libraryRows.append(row);
    };
    makeRow(allLibrariesRow(m_snapshot.selectedSection, selectedId), m_allLibrariesWell);
    m_libraryFolders->setVisible(m_libraryExpanded);
    // When collapsed the folders have no rows at all, so the arrow keys and row() do not meet
    // them; "All Libraries" remains.
    if (m_libraryExpanded) {
        for (const SourceRow& source : folderRows(model.libraryFolders(), m_snapshot.selectedSection, selectedId,
                                                   SettingsStore::standard()))
            makeRow(source, m_libraryFolders);
    }
    // Called after the rows are added, because it measures the layout they have just filled.
    reserveLibraryFoldersPlace();
    refreshReorderLook();
    applyKeyboardRow();
}

void SidebarPanelColumn::reserveLibraryFoldersPlace()
{
    // Until the folders are read at launch the rows below keep the place they will stand in (the
    // height the folders took last time), so a click aimed at "Albums" does not land on another row.
    static const QString key = QStringLiteral("sidebarLibraryFoldersReservedHeight");
    SettingsStore& settings = SettingsStore::standard();
    const LibraryModel& model = m_environment.model();
    // Both conditions are needed: folders that are already listed take their own height, and a
    // library that has loaded with none must not keep an empty gap.
    if (model.libraryFolders().isEmpty() && !model.isBrowseContentLoaded()) {
        // If 120 was saved last time, 120 points are held open; with nothing saved, or with the
        // section collapsed, the minimum is 0.
        m_libraryFolders->setMinimumHeight(m_libraryExpanded ? int(settings.intValue(key).value_or(0)) : 0);
        return;
    }
    m_libraryFolders->setMinimumHeight(0);
    // Saved only while expanded, so collapsing the section does not replace the useful height with
    // that of an empty list.
    if (m_libraryExpanded && m_libraryFolders->layout())
        settings.setInt(key, m_libraryFolders->layout()->sizeHint().height());
}

void SidebarPanelColumn::rebuildBrowse()
{
    SidebarBrowseSection section{m_snapshot.selectedSection, m_snapshot.browse, [this](Section s) { select(s); },
                                 [this] { m_environment.model().startBrowseAlbumPlayback(m_environment.engine(), true); }};
    // As in rebuildPinned, an equal section leaves the rows alone. This one also carries the
    // snapshot's browse part, so a change there can rebuild the rows without a change of
    // selection.
    if (m_browseSection && *m_browseSection == section)
        return;
    ++m_browseBuilds;
    retire(m_browseRows);
    for (const SidebarNavRowSpec& spec : section.rows()) {
        // Left empty for rows that offer no hover play, so those rows are built without a play
        // action.
        SidebarRow::Action play;
        if (spec.hasHoverPlay)
            play = section.onPlayAlbums;
        auto* row = new SidebarNavRow(m_environment.theme(), spec.title, spec.systemImage,
                                      spec.section == section.selectedSection,
                                      [onSelect = section.onSelect, s = spec.section] { onSelect(s); }, play,
                                      spec.hoverPlayHelp, m_browse);
        m_browse->layout()->addWidget(row);
        m_browseRows.append(row);
    }
    m_browseSection = std::make_unique<SidebarBrowseSection>(std::move(section));
    applyKeyboardRow();
}

void SidebarPanelColumn::selectPlaylistRows()
{
    const bool section = m_snapshot.selectedSection == Section::playlists;
    // "All Playlists" is highlighted when the section is shown with no playlist open, so it and a
    // playlist's row are not lit together.
    if (!m_playlistSectionRows.isEmpty())
        m_playlistSectionRows.first()->setSelected(section && !m_snapshot.selectedPlaylistId);
    // An empty selectedPlaylistId equals no id, so with nothing open each of these rows is
    // cleared.
    for (SidebarStandardRow* row : std::as_const(m_playlistRows))
        row->setSelected(section && row->reorderPayload() && m_snapshot.selectedPlaylistId == row->reorderPayload()->id);
}

void SidebarPanelColumn::rebuildPlaylists()
{
    // Opening a playlist moves only the selection: the rows stay (a library may list hundreds of
    // playlists, and rebuilding them all held up the page's own first rows).
    const std::pair<QString, bool> built{m_snapshot.playlistSignature, m_playlistsExpanded};
    // "All Playlists" is added in each build, even a collapsed one, so an empty list here means
    // that nothing has been built yet.
    if (!m_playlistSectionRows.isEmpty() && m_playlistRowsBuiltFrom == built) {
        selectPlaylistRows();
        return;
    }
    m_playlistRowsBuiltFrom = built;
    LibraryModel& model = m_environment.model();
    ThemeController& theme = m_environment.theme();
    // Keys on a playlist's row stay with it, else go to the first one after it still listed, else
    // the last before it (All Playlists after the only one), as every list does; never past the section.
    const int start = int(m_pinnedRows.size() + m_libraryRows.size() + m_browseRows.size());
    const auto inSection = [&](int index) -> std::optional<int> {
        // An index of -1, meaning no row holds the keys, falls outside the section too and is left
        // untouched below.
        if (index < start || index >= start + int(m_playlistSectionRows.size()))
            return std::nullopt;
        return index - start;
    };
    const auto sectionIds = [this] {
        QList<qint64> ids; // All Playlists: 0
        for (SidebarRow* row : std::as_const(m_playlistSectionRows)) {
            const auto* standard = qobject_cast<SidebarStandardRow*>(row);
            ids.append(standard && standard->reorderPayload() ? standard->reorderPayload()->id : 0);
        }
        return ids;
    };
    const std::optional<int> keysAt = inSection(m_keyboardIndex);
    // The remembered row needs the same care: the list may change while a menu or another window
    // has the focus, and the keys come back to this index.
    const std::optional<int> awayAt = inSection(m_keyboardIndexAway);
    // Read before the rows are retired, since retiring empties the list these ids come from.
    const QList<qint64> before = sectionIds();
    retire(m_playlistSectionRows);
    m_playlistRows.clear();
    // The rows are created unselected; selectPlaylistRows sets the highlights once they all exist.
    auto* all = new SidebarStandardRow(theme, QStringLiteral("All Playlists"), QStringLiteral("music.note.list"), false,
                                       [&model] { model.selectSection(Section::playlists, false); }, std::nullopt, true,
                                       false, m_allPlaylists);
    m_allPlaylists->layout()->addWidget(all);
    m_playlistSectionRows.append(all);
    m_playlistList->setVisible(m_playlistsExpanded);
    if (m_playlistsExpanded) {
        for (const Playlist& playlist : model.playlists()) {
            const SidebarReorderPayload payload{SidebarReorderPayload::Kind::playlist, playlist.id};
            const bool isSource = m_reorderSession && m_reorderSession->kind == payload.kind && m_reorderSession->id == payload.id;
            // The record is looked up at the click: the rows outlive changes the signature omits
            // (a smart playlist's rules, its live flag).
            auto* row = new SidebarStandardRow(
                theme, playlist.name, QStringLiteral("music.note.list"), false,
                [&model, id = playlist.id] {
                    const QList<Playlist>& listed = model.playlists();
                    const auto found = std::find_if(listed.cbegin(), listed.cend(), [id](const Playlist& p) { return p.id == id; });
                    if (found != listed.cend())
                        model.openPlaylistFromSidebar(*found);
                },
                payload, false, isSource, m_playlistList);
            row->setObjectName(QStringLiteral("SidebarPlaylistRow"));
            row->onReorderDragBegan = [this](const SidebarReorderPayload& p, const QString& title, const QString& symbol) {
                runReorderDrag(p, title, symbol);
            };
            row->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(row, &QWidget::customContextMenuRequested, this, [this, row, playlist](const QPoint& at) {
                popupTrackListMenu(PlaylistContextMenu::items(m_environment.model(), playlist,
                                                              [this, playlist] { renamePlaylistFromSidebar(playlist); }),
                                   row, row->mapToGlobal(at), QStringLiteral("Playlist menu"));
            });
            m_playlistList->layout()->addWidget(row);
            m_playlistRows.append(row);
            m_playlistSectionRows.append(row);
        }
    }
    const QList<qint64> after = sectionIds();
    // Offsets count within the section and become walk indexes again by adding start. With ids 0,
    // 5, 7, 9 and the keys on 7, removing 7 leaves 0, 5, 9; the next one still listed is 9 at
    // offset 2, so the result is start + 2.
    const auto placed = [&](int at) {
        const std::optional<qsizetype> to = ListKeys::indexAfterChange(before, before.at(at), after);
        return start + int(to.value_or(0));
    };
    if (keysAt)
        m_keyboardIndex = placed(*keysAt);
    if (awayAt)
        m_keyboardIndexAway = placed(*awayAt);
    selectPlaylistRows();
    refreshReorderLook();
    applyKeyboardRow();
    // A playlist waiting for the keys may have received its row only in this rebuild.
    givePlaylistRowTheKeys();
}

void SidebarPanelColumn::givePlaylistRowTheKeys()
{
    if (!m_keysToPlaylist)
        return;
    const QList<QWidget*> all = keyboardWalk();
    const auto row = std::find_if(all.cbegin(), all.cend(), [this](QWidget* each) {
        const auto* standard = qobject_cast<SidebarStandardRow*>(each);
        return standard && standard->reorderPayload() && standard->reorderPayload()->kind == SidebarReorderPayload::Kind::playlist
               && standard->reorderPayload()->id == *m_keysToPlaylist;
    });
    if (row == all.cend())
        return; // listed with the next rebuild
    // The request is used up before the focus is checked, so if the keys have gone elsewhere a
    // later rebuild does not pull them back.
    m_keysToPlaylist.reset();
    const bool fromPrompt = std::exchange(m_keysToPlaylistFromPrompt, false);
    QWidget* focus = window()->focusWidget();
    // After a rename the prompt may have returned focus to the column in the ordinary way, so that
    // case accepts the column as well. After a creation the stricter test stands alone.
    if (!keysLeftNowhere() && !(fromPrompt && (focus == m_column || !focus)))
        return; // the keys went somewhere meanwhile
    // Set before setFocus, because the FocusIn handling picks the remembered or highlighted row
    // whenever the index is negative.
    m_keyboardIndex = int(row - all.cbegin());
    m_keyboardDrawn = KeyboardFocusRing::isVisibleFocus(Qt::OtherFocusReason);
    m_column->setFocus(Qt::OtherFocusReason);
    // If the column already had the focus, setFocus sends no event, so the row is marked here
    // explicitly.
    applyKeyboardRow();
}

bool SidebarPanelColumn::keysLeftNowhere() const
{
    // Only the window's own pick as it came back (its first stop, this column) holds them.
    QWidget* focus = window()->focusWidget();
    // A focus widget that is no longer visible counts as nowhere, since no keys can usefully go to
    // it.
    return !focus || !focus->isVisible() || (focus == m_column && m_columnFocusedByActivation);
}

void SidebarPanelColumn::setPlaylistsExpanded(bool expanded)
{
    if (m_playlistsExpanded == expanded)
        return;
    m_playlistsExpanded = expanded;
    // The symbol shows the present state, while the help text names what the next press will do.
    m_playlistsChevron->setSystemName(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                      expanded ? QStringLiteral("Hide Playlists") : QStringLiteral("Show Playlists"));
    // The expanded flag is part of the pair that rebuildPlaylists compares, so this call does
    // replace the rows.
    rebuildPlaylists();
}

void SidebarPanelColumn::setPlaylistsSectionHovered(bool hovered)
{
    m_playlistsSectionHovered = hovered;
    m_playlistsChevron->setRevealed(hovered);
    m_playlistsPlus->setRevealed(hovered);
}

void SidebarPanelColumn::createPlaylistFromSidebar()
{
    const std::optional<QString> name = PlaylistNamePrompt::request(
        QStringLiteral("New Playlist"), QStringLiteral("Create a saved ordered playlist."), QString(), window());
    if (!name)
        return; // a cancelled or blank name leaves the section as it was
    m_environment.model().createPlaylist(*name);
    // Opens a collapsed section so the new playlist can be seen; if it is open already, the call
    // returns at once.
    setPlaylistsExpanded(true);
}

void SidebarPanelColumn::renamePlaylistFromSidebar(const Playlist& playlist)
{
    const std::optional<QString> name = PlaylistNamePrompt::request(
        QStringLiteral("Rename Playlist"), QStringLiteral("Rename ") + playlist.name + QStringLiteral("."), playlist.name,
        window());
    if (name)
        m_environment.model().renamePlaylist(playlist, *name);
    // The prompt hands the keys back to the column (or nowhere, once a name is given): they stand
    // on the playlist's row the menu was opened from, not on the page's.
    QWidget* focus = window()->focusWidget();
    // A visible control other than the column has taken the keys, and they are left there.
    // Otherwise the steps below run whether a name was given or the prompt was cancelled.
    if (focus && focus != m_column && focus->isVisible())
        return;
    m_keysToPlaylist = playlist.id;
    // Tells givePlaylistRowTheKeys that a column holding the focus is expected here and does not
    // mean the user moved on.
    m_keysToPlaylistFromPrompt = true;
    givePlaylistRowTheKeys();
}

void SidebarPanelColumn::setLibraryExpanded(bool expanded)
{
    if (m_libraryExpanded == expanded)
        return;
    m_libraryExpanded = expanded;
    m_libraryChevron->setSystemName(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                    expanded ? QStringLiteral("Hide Library Folders") : QStringLiteral("Show Library Folders"));
    rebuildLibrary();
}

void SidebarPanelColumn::setLibrarySectionHovered(bool hovered)
{
    m_librarySectionHovered = hovered;
    m_libraryChevron->setRevealed(hovered);
    m_libraryPlus->setRevealed(hovered);
}

void SidebarPanelColumn::setLibraryDropTargeted(bool targeted)
{
    if (m_libraryDropTargeted == targeted)
        return;
    m_libraryDropTargeted = targeted;
    // The well reads the flag only while painting, so the change shows only after this repaint.
    m_allLibrariesWell->update();
}

QList<SidebarRow*> SidebarPanelColumn::rows() const
{
    // The order is the column's from top to bottom. keyboardWalk and the start offset in
    // rebuildPlaylists both depend on it, so a new section must be placed here as it is on the
    // screen.
    return m_pinnedRows + m_libraryRows + m_browseRows + m_playlistSectionRows;
}

SidebarRow* SidebarPanelColumn::row(const QString& title) const
{
    // The first match from the top wins, so a playlist that shares its title with a Browse row is
    // not the one returned.
    for (SidebarRow* row : rows()) {
        if (row->title() == title)
            return row;
    }
    return nullptr;
}

// ---- Keyboard ----

QList<QWidget*> SidebarPanelColumn::keyboardWalk() const
{
    QList<QWidget*> all;
    for (SidebarRow* row : rows())
        all.append(row);
    // Devices stand last on the screen and so come last in the walk. A change in their number
    // therefore shifts no other row's index.
    for (SidebarDeviceLibraryDropRow* row : m_deviceRows)
        all.append(row);
    return all;
}

QWidget* SidebarPanelColumn::keyboardWidget() const
{
    const QList<QWidget*> all = keyboardWalk();
    // An index of -1 means no row holds the keys. The upper bound matters too, because
    // rebuildDevices can shorten the walk without touching the index.
    return m_keyboardIndex >= 0 && m_keyboardIndex < all.size() ? all[m_keyboardIndex] : nullptr;
}

SidebarRow* SidebarPanelColumn::keyboardRow() const
{
    // The result is also null when the keys stand on a device row, which is another class;
    // keyboardWidget covers both.
    return qobject_cast<SidebarRow*>(keyboardWidget());
}

void SidebarPanelColumn::applyKeyboardRow()
{
    const QList<QWidget*> all = keyboardWalk();
    // After a rebuild with fewer rows the index falls back to the last one: with 12 rows left, 14
    // becomes 11. An empty walk gives -1.
    if (m_keyboardIndex >= all.size())
        m_keyboardIndex = all.size() - 1;
    // The loop visits each row and not only the current one, so the row the keys have left loses
    // its mark as well.
    for (int i = 0; i < all.size(); ++i) {
        setWalkRowCurrent(all[i], i == m_keyboardIndex, m_keyboardDrawn);
        all[i]->installEventFilter(this); // a press puts the keys on its row (once per row: Qt keeps one)
    }
    if (QWidget* current = keyboardWidget()) {
        // Scrolls only as far as needed to show the row, with 8 points to spare above or below.
        ensureWidgetVisible(current, 0, 8);
        // The row the keys stand on is what assistive technology hears, not the column.
        if (m_column->hasFocus()) {
            QAccessibleEvent focus(current, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

void SidebarPanelColumn::moveKeyboardRow(int step)
{
    const QList<QWidget*> all = keyboardWalk();
    if (all.isEmpty())
        return;
    if (m_keyboardIndex < 0) {
        // The first press starts from the highlighted row.
        const auto selected = std::find_if(all.cbegin(), all.cend(), walkRowSelected);
        // With nothing highlighted the start lies just outside the walk, so the step lands on an
        // end: Down goes from -1 to 0, and Up goes from 12 to 11 in a walk of 12 rows.
        m_keyboardIndex = selected == all.cend() ? (step > 0 ? -1 : int(all.size())) : int(selected - all.cbegin());
    }
    // The walk does not wrap: Up on the first row and Down on the last stay where they are.
    m_keyboardIndex = std::clamp(m_keyboardIndex + step, 0, int(all.size()) - 1);
    // A click hides the ring; moving with the arrows brings it back.
    m_keyboardDrawn = true;
    applyKeyboardRow();
}

// ---- Folder reorder ----

void SidebarPanelColumn::beginReorderDrag(const SidebarReorderPayload& payload, const QString& title,
                                          const QString& systemImage)
{
    int sourceIndex = 0;
    QList<qint64> ids;
    // The ids are collected in their listed order, so the position found below can be compared
    // with the drop slots.
    if (payload.kind == SidebarReorderPayload::Kind::libraryFolder) {
        for (const auto& folder : SidebarLibrarySection::orderedVisibleFolders(m_environment.model().libraryFolders()))
            ids << folder.id;
    } else {
        for (const Playlist& playlist : m_environment.model().playlists())
            ids << playlist.id;
    }
    // An id that is no longer listed gives -1, which is raised to 0.
    sourceIndex = std::max(0, int(ids.indexOf(payload.id)));
    m_reorderSession = SidebarReorderSession{payload.kind, payload.id, title, systemImage, sourceIndex};
    // Slots left from an earlier drag are cleared, because endReorderDrag takes a filled slot as a
    // drop to commit.
    m_folderDropInsertBefore.reset();
    m_playlistDropInsertBefore.reset();
    refreshReorderLook();
}

void SidebarPanelColumn::runReorderDrag(const SidebarReorderPayload& payload, const QString& title,
                                        const QString& systemImage)
{
    // The session must exist before the drag starts, since the drag events are matched against it
    // and refused without it.
    beginReorderDrag(payload, title, systemImage);
    // The list is the drag's source, so rebuilding the rows never deletes it mid-drag.
    auto* drag = new QDrag(reorderList(payload.kind).list);
    // The drag takes ownership of the mime data.
    drag->setMimeData(SidebarReorderMetrics::mimeData(payload));
    const QPixmap image = dragPreview(m_environment.theme().tokens(), title, systemImage, devicePixelRatioF());
    drag->setPixmap(image);
    // The hot spot is in points while the pixmap's height is in device pixels: 56 pixels at ratio
    // 2 are 28 points, so the pointer holds the image at 14, its middle.
    drag->setHotSpot(QPoint(20, int(image.height() / image.devicePixelRatio() / 2)));
    // Blocks until the button is released. The enter, move, leave and drop events are handled
    // during this call, so the slot has its final value when it returns.
    drag->exec(Qt::MoveAction);
    drag->deleteLater();
    // The release: after the row that started the drag has returned from its event.
    QTimer::singleShot(0, this, &SidebarPanelColumn::endReorderDrag);
}

void SidebarPanelColumn::finishFolderReorder(int insertBefore)
{
    if (!m_reorderSession || m_reorderSession->kind != SidebarReorderPayload::Kind::libraryFolder)
        return;
    // Copied because clearReorder empties the member, while the id is still needed afterwards.
    const SidebarReorderSession session = *m_reorderSession;
    // Cleared before the model is told, so that rows rebuilt in answer are no longer drawn as the
    // source and the landing preview is gone.
    clearReorder();
    if (!session.isOwnPlace(insertBefore))
        m_environment.model().reorderSidebarLibraryFolders(session.id, insertBefore);
}

void SidebarPanelColumn::finishPlaylistReorder(int insertBefore)
{
    if (!m_reorderSession || m_reorderSession->kind != SidebarReorderPayload::Kind::playlist)
        return;
    const SidebarReorderSession session = *m_reorderSession;
    clearReorder();
    if (session.isOwnPlace(insertBefore))
        return;
    QList<qint64> ids;
    for (const Playlist& playlist : m_environment.model().playlists())
        ids << playlist.id;
    const qsizetype from = ids.indexOf(session.id);
    // The playlist may have been removed while it was being dragged; there is then nothing to
    // move.
    if (from < 0)
        return;
    ids.removeAt(from);
    // Taking the item out moves those after it up by one. In a, b, c, d, moving a before slot 3
    // inserts at 2 and gives b, c, a, d; moving d before slot 1 needs no correction and gives a,
    // d, b, c.
    ids.insert(std::clamp<qsizetype>(insertBefore > from ? insertBefore - 1 : insertBefore, 0, ids.size()), session.id);
    m_environment.model().reorderPlaylists(ids);
}

void SidebarPanelColumn::endReorderDrag()
{
    if (m_reorderSession) {
        const auto kind = m_reorderSession->kind;
        // A filled slot means the release came over the list at a place that changes the order:
        // leaving the list empties it, and so does the row's own place.
        if (const std::optional<int> slot = *reorderList(kind).slot) {
            if (kind == SidebarReorderPayload::Kind::libraryFolder)
                finishFolderReorder(*slot);
            else
                finishPlaylistReorder(*slot);
            return;
        }
    }
    // With nothing to commit, the dragged row keeps its look for the cancel delay and is then
    // restored. The test inside covers a session that has ended by that time.
    m_scheduler.post(
        [this] {
            if (m_reorderSession)
                clearReorder();
        },
        SidebarReorderMetrics::cancelDelaySeconds, this);
}

void SidebarPanelColumn::clearReorder()
{
    m_reorderSession.reset();
    m_folderDropInsertBefore.reset();
    m_playlistDropInsertBefore.reset();
    refreshReorderLook();
}

// Bundles what differs between the two lists so the drag code is written once. The rows and the
// slot are pointers to this object's members, so writing through slot changes the real one.
SidebarPanelColumn::ReorderList SidebarPanelColumn::reorderList(SidebarReorderPayload::Kind kind)
{
    if (kind == SidebarReorderPayload::Kind::libraryFolder)
        return {m_libraryFolders, m_landing, &m_folderRows, &m_folderDropInsertBefore};
    return {m_playlistList, m_playlistLanding, &m_playlistRows, &m_playlistDropInsertBefore};
}

void SidebarPanelColumn::setDropInsertBefore(SidebarReorderPayload::Kind kind, std::optional<int> slot)
{
    // A slot that would leave the row where it is becomes empty, so no preview appears there and a
    // release commits nothing.
    if (slot && m_reorderSession && m_reorderSession->isOwnPlace(*slot))
        slot.reset();
    std::optional<int>& current = *reorderList(kind).slot;
    // Drag moves arrive in a stream; stopping here avoids laying out the list again while the
    // pointer stays within one slot.
    if (current == slot)
        return;
    current = slot;
    refreshReorderLook();
}

void SidebarPanelColumn::refreshReorderLook()
{
    for (const auto kind : {SidebarReorderPayload::Kind::libraryFolder, SidebarReorderPayload::Kind::playlist}) {
        const ReorderList list = reorderList(kind);
        // Both lists are gone over whatever the drag's kind, which also removes the source look
        // once the session has ended.
        for (SidebarStandardRow* row : std::as_const(*list.rows))
            row->setReorderSource(m_reorderSession && row->reorderPayload() && m_reorderSession->id == row->reorderPayload()->id
                                  && m_reorderSession->kind == row->reorderPayload()->kind);
        auto* landing = static_cast<LandingPreview*>(list.landing);
        auto* layout = static_cast<QVBoxLayout*>(list.list->layout());
        // Taken out first so that the preview does not count itself among the places when it is
        // inserted again.
        layout->removeWidget(landing);
        if (!m_reorderSession || m_reorderSession->kind != kind || !*list.slot) {
            landing->hide();
            continue;
        }
        // The slot may be older than the present rows, so it is clamped to their count. Slot 2
        // puts the preview between the second and third rows, and a slot equal to the count puts
        // it at the end.
        layout->insertWidget(std::clamp(**list.slot, 0, int(list.rows->size())), landing);
        landing->show(m_reorderSession->title, m_reorderSession->systemImage);
    }
}

bool SidebarPanelColumn::reorderDragEvent(SidebarReorderPayload::Kind kind, QEvent* event)
{
    using namespace SidebarReorderMetrics;
    const ReorderList list = reorderList(kind);
    // A row takes only drags of its own kind: a folder never lands among the playlists.
    auto matching = [this, kind](const QDropEvent* drop) {
        // The data type alone is not enough: without a session held by this column the drag did
        // not start here, and it is refused.
        return drop->mimeData() && isReorderDrag(*drop->mimeData()) && m_reorderSession && m_reorderSession->kind == kind;
    };
    // The slot the pointer means: over a row by its halves, over the landing preview the slot it shows.
    auto target = [this, list](QPoint pos) -> std::optional<int> {
        // Showing the preview pushes the rows below it down. Keeping the slot while the pointer is
        // over it stops the preview from jumping back and forth under a still pointer.
        if (list.landing->isVisible() && list.landing->geometry().contains(pos))
            return *list.slot;
        for (int i = 0; i < list.rows->size(); ++i) {
            const QRect row = (*list.rows)[i]->geometry();
            // The row's top is subtracted, so rowTarget receives a height within the row and can
            // tell its upper half from its lower.
            if (pos.y() >= row.top() && pos.y() <= row.bottom())
                return rowTarget(i, pos.y() - row.top(), m_reorderSession);
        }
        // Over the margin, or below the last row, the slot chosen last is kept, which may be none.
        return *list.slot;
    };
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!matching(drag)) {
            drag->ignore();
            // True means the event is dealt with here, although the drag itself was refused.
            return true;
        }
        setDropInsertBefore(kind, target(drag->position().toPoint()));
        drag->setDropAction(Qt::MoveAction);
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        // The slot is emptied when the pointer leaves, so the preview goes and a release outside
        // the list changes nothing.
        setDropInsertBefore(kind, std::nullopt);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!matching(drop)) {
            drop->ignore();
            return true;
        }
        // Committed on the release (endReorderDrag), once the drag has returned.
        setDropInsertBefore(kind, target(drop->position().toPoint()));
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        return true;
    }
    // Other events of the list go on through the rest of eventFilter.
    default: return false;
    }
}

bool SidebarPanelColumn::eventFilter(QObject* watched, QEvent* event)
{
    // The two lists come first; for anything but drag events the call answers false and the checks
    // below still run.
    if (watched == m_libraryFolders && reorderDragEvent(SidebarReorderPayload::Kind::libraryFolder, event))
        return true;
    if (watched == m_playlistList && reorderDragEvent(SidebarReorderPayload::Kind::playlist, event))
        return true;
    if (watched == viewport() && event->type() == QEvent::Wheel && BrowseWindowLiveResizeGate::isActive())
        return true;
    // Set on each focus gain and cleared by any key press, since after a key the user is really
    // working in the column. It comes ahead of the key handling because activating a row can lead
    // to keysLeftNowhere, which reads it.
    if (watched == m_column && (event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress))
        m_columnFocusedByActivation = event->type() == QEvent::FocusIn
                                      && static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason;
    if (watched == m_column && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        // The arrows are consumed, so the scroll area does not also scroll by them;
        // applyKeyboardRow scrolls the new row into view.
        case Qt::Key_Up: moveKeyboardRow(-1); return true;
        case Qt::Key_Down: moveKeyboardRow(1); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (QWidget* current = keyboardWidget())
                activateWalkRow(current);
            // Consumed even when no row holds the keys, so Return does not travel on to other
            // widgets.
            return true;
        case Qt::Key_F10:
            // F10 counts only with Shift and no other modifier; any other combination is left to
            // the normal handling.
            if (key->modifiers() != Qt::ShiftModifier)
                break;
            [[fallthrough]];
        case Qt::Key_Menu:
            // The row's own menu (a folder's, a playlist's), as a right click on it opens it.
            if (QWidget* current = keyboardWidget(); current && current->contextMenuPolicy() == Qt::CustomContextMenu) {
                // The signal is emitted directly, so the handler connected when the row was built
                // opens its menu, placed at the row's centre.
                Q_EMIT current->customContextMenuRequested(current->rect().center());
                return true;
            }
            break;
        default: break;
        }
    }
    if (watched == m_column && event->type() == QEvent::FocusIn) {
        // Back from the menu bar, a menu or a window: the keys stand where they left, not on the page's row.
        const int away = std::exchange(m_keyboardIndexAway, -1);
        // A focus cleared and given back (a window asking for its keys again as it activates) too.
        const bool cleared = std::exchange(m_keyboardAwayCleared, false);
        // A negative index is required, so a row chosen just before the focus was given, as
        // givePlaylistRowTheKeys does, is not replaced. m_keyboardDrawn is left alone, so a hidden
        // ring stays hidden.
        if (m_keyboardIndex < 0 && away >= 0 && (cleared || isMomentaryFocusChange(static_cast<QFocusEvent*>(event)->reason()))) {
            m_keyboardIndex = away;
            applyKeyboardRow();
        }
    }
    // Comes after the restoring above, which makes the index positive or zero and so skips this
    // block.
    if (watched == m_column && event->type() == QEvent::FocusIn && m_keyboardIndex < 0
        && KeyboardFocusRing::isVisibleFocus(static_cast<QFocusEvent*>(event)->reason())) {
        // Focus from the keys (or the window opening on the column) stands on the highlighted row,
        // ringed, so the arrows and Return have a start.
        const QList<QWidget*> all = keyboardWalk();
        const auto selected = std::find_if(all.cbegin(), all.cend(), walkRowSelected);
        // An empty walk gives -1, and a walk with nothing highlighted starts at its first row.
        m_keyboardIndex = all.isEmpty() ? -1 : selected == all.cend() ? 0 : int(selected - all.cbegin());
        m_keyboardDrawn = true;
        applyKeyboardRow();
    }
    if (event->type() == QEvent::MouseButtonPress && watched != m_column) {
        // The pointer took over: no ring, and the keys stand on the row it pressed (a reader hears
        // it, the Menu key opens its menu), or start from the highlighted row.
        const QList<QWidget*> all = keyboardWalk();
        // The cast serves only to compare addresses. The viewport and the two lists are watched as
        // well, and a press on them is not found and gives -1.
        const qsizetype pressed = all.indexOf(static_cast<QWidget*>(watched));
        if (pressed >= 0 || m_keyboardIndex >= 0) {
            // For a press beside the rows this stores -1, and the next arrow then starts from the
            // highlighted row.
            m_keyboardIndex = int(pressed);
            m_keyboardDrawn = false;
            applyKeyboardRow();
        }
    }
    if (watched == m_column && event->type() == QEvent::FocusOut) {
        // A menu that opens over another (its focus leaves twice) keeps the row first left.
        const bool momentary = isMomentaryFocusChange(static_cast<QFocusEvent*>(event)->reason());
        // No focus widget at this moment means the focus was cleared and not handed to another
        // control.
        const bool cleared = !QApplication::focusWidget();
        if ((momentary || cleared) && m_keyboardIndex >= 0) {
            m_keyboardIndexAway = m_keyboardIndex;
            // Needed only for a plain clearing, because after a momentary change the reason of the
            // next FocusIn is enough. buildColumn's focusChanged handler drops the row if another
            // control gets the focus first.
            m_keyboardAwayCleared = cleared && !momentary;
        }
        // No row may look current while the keys are elsewhere, so the index goes once it has been
        // remembered.
        m_keyboardIndex = -1;
        applyKeyboardRow();
    }
    // What was not consumed above is passed on, so the scroll area still sees the events it
    // filters itself.
    return QScrollArea::eventFilter(watched, event);
}

} // namespace kavro
