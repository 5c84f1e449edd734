/*
 * Lays out a row of a count label, action buttons, a playlist menu and a Done button, and forwards
 * clicks to the bulk actions. The selected albums and the port are fetched through stored
 * functions at the moment of a click, so the bar keeps no albums that could go stale. Buttons
 * carry their symbol names as properties; setTokens reads these to draw the icons in the theme's
 * colours, and must run again when the theme changes. setCount only rewrites the label.
 */
#include "KavroApp/AlbumGrid/AlbumGridBulkSelectionBar.h"

#include "KavroApp/AlbumGrid/AlbumGridBulkContextMenu.h"
#include "KavroApp/AlbumGrid/AlbumGridBulkShortcuts.h"
#include "KavroTheme/ThemeAssets.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>

namespace kavro {

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedSize(1, 20);
    return line;
}

// A title of "Play Selected" with a chord shown as "Ctrl+Return" gives "Play Selected
// (Ctrl+Return)".
QString helpText(const QString& title, AlbumGridBulkShortcuts::Command keys)
{
    return title + QStringLiteral(" (") + AlbumGridBulkShortcuts::text(keys) + QLatin1Char(')');
}

} // namespace

// port and selected are called without a check, so both must hold a function; onClear may be
// empty. The buttons have no icons when this returns, since only setTokens sets them.
AlbumGridBulkSelectionBar::AlbumGridBulkSelectionBar(std::function<AlbumGridBulkPort()> port,
                                                     std::function<QList<AlbumSummary>()> selected,
                                                     std::function<void()> onClear, QWidget* parent)
    : FloatingSelectionBar(parent),
      m_port(std::move(port)),
      m_selected(std::move(selected)),
      m_onClear(std::move(onClear)),
      m_label(new QLabel(this)),
      m_done(new QPushButton(QStringLiteral("Done"), this))
{
    setObjectName(QStringLiteral("albumGridBulkSelectionBar"));
    setAccessibleName(QStringLiteral("Selection"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);

    QFont labelFont = font();
    labelFont.setWeight(QFont::DemiBold);
    m_label->setFont(labelFont);
    // The fixed width keeps the buttons in place when the text grows, as from "9 albums selected"
    // to "10 albums selected".
    m_label->setFixedWidth(132);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_label);
    row->addWidget(divider(this));

    // Buttons keep the focus where it was: Escape and the chords still reach the grid and the window.
    const auto addButton = [&](const QString& name, const QString& symbol, AlbumGridBulkShortcuts::Command keys,
                               void (*run)(const QList<AlbumSummary>&, const AlbumGridBulkPort&)) {
        auto* button = new QToolButton(this);
        button->setAccessibleName(name);
        button->setProperty("kavroSymbol", symbol);
        button->setToolTip(helpText(name, keys));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::TabFocus);
        button->setIconSize(QSize(16, 16));
        connect(button, &QToolButton::clicked, this, [this, run] { run(m_selected(), m_port()); });
        // setTokens and button() go through this list, so a button left out of it would get no
        // icon and could not be found by name.
        m_buttons.append(button);
        row->addWidget(button);
        return button;
    };
    addButton(QStringLiteral("Play Selected"), QStringLiteral("play.fill"), AlbumGridBulkShortcuts::playSelected,
              &AlbumGridBulkActions::playSelected);
    addButton(QStringLiteral("Shuffle Selected"), QStringLiteral("shuffle"), AlbumGridBulkShortcuts::shuffleSelected,
              &AlbumGridBulkActions::shuffleSelected);
    addButton(QStringLiteral("Play Next"), QStringLiteral("text.line.first.and.arrowtriangle.forward"),
              AlbumGridBulkShortcuts::playNext, &AlbumGridBulkActions::playNextSelected);
    addButton(QStringLiteral("Play After"), QStringLiteral("text.line.last.and.arrowtriangle.forward"),
              AlbumGridBulkShortcuts::playAfter, &AlbumGridBulkActions::playAfterSelected);

    auto* playlists = new QToolButton(this);
    playlists->setAccessibleName(QStringLiteral("Add to Playlist"));
    playlists->setProperty("kavroSymbol", QStringLiteral("music.note.list"));
    playlists->setToolTip(QStringLiteral("Add to Playlist"));
    playlists->setAutoRaise(true);
    playlists->setFocusPolicy(Qt::TabFocus);
    playlists->setIconSize(QSize(16, 16));
    // Pressing the button opens the menu straight away; the button has no click action of its own.
    playlists->setPopupMode(QToolButton::InstantPopup);
    auto* playlistMenu = new QMenu(playlists);
    // The menu is refilled at each opening, so it shows the playlists last given to setPlaylists
    // and acts on the albums selected at that moment. Without the clear, the entries of earlier
    // openings would pile up.
    connect(playlistMenu, &QMenu::aboutToShow, this, [this, playlistMenu] {
        playlistMenu->clear();
        AlbumGridBulkContextMenu::fillPlaylistMenu(playlistMenu, m_selected(), m_port(), m_playlists);
    });
    playlists->setMenu(playlistMenu);
    m_buttons.append(playlists);
    row->addWidget(playlists);
    row->addWidget(divider(this));

    auto* remove = new QToolButton(this);
    // This shorter name is the one button() matches; the help text says "Remove Selected".
    remove->setAccessibleName(QStringLiteral("Remove"));
    remove->setText(QStringLiteral("Remove"));
    remove->setProperty("kavroSymbol", QStringLiteral("trash"));
    remove->setProperty("kavroDestructive", true);
    remove->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    remove->setToolTip(helpText(QStringLiteral("Remove Selected"), AlbumGridBulkShortcuts::removeSelected));
    remove->setAutoRaise(true);
    remove->setFocusPolicy(Qt::TabFocus);
    remove->setIconSize(QSize(14, 14));
    connect(remove, &QToolButton::clicked, this,
            [this] { AlbumGridBulkActions::requestRemoveSelected(m_selected(), m_port()); });
    m_buttons.append(remove);
    row->addWidget(remove);

    m_done->setFlat(true);
    m_done->setFocusPolicy(Qt::TabFocus);
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_onClear)
            m_onClear();
    });
    row->addWidget(m_done);

    place(QRect(), kIdleBottomPadding);
    setCount(0);
}

QString AlbumGridBulkSelectionBar::labelText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" album selected") : QStringLiteral(" albums selected"));
}

// The accessible name follows the text, so a screen reader gets the same count. Showing or hiding
// the bar at zero is left to the caller.
void AlbumGridBulkSelectionBar::setCount(qsizetype count)
{
    m_label->setText(labelText(count));
    m_label->setAccessibleName(labelText(count));
}

// The palette set on the bar reaches its child widgets by inheritance, so plain buttons need only
// a new icon.
void AlbumGridBulkSelectionBar::setTokens(const ThemeTokens& tokens)
{
    setSurfaceTokens(tokens);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, tokens.foreground);
    palette.setColor(QPalette::ButtonText, tokens.foreground);
    palette.setColor(QPalette::Text, tokens.foreground);
    setPalette(palette);
    for (QToolButton* button : m_buttons) {
        // A button without this property yields an invalid QVariant, which reads as false.
        const bool destructive = button->property("kavroDestructive").toBool();
        const QColor color = destructive ? tokens.destructive : tokens.foreground;
        button->setIcon(ThemeAssets::symbolIcon(button->property("kavroSymbol").toString(), color));
        if (destructive) {
            // Starts from the bar's new palette and changes the text colour alone, so the button's
            // other colours still follow the theme.
            QPalette own = palette;
            own.setColor(QPalette::ButtonText, tokens.destructive);
            button->setPalette(own);
        }
    }
    update();
}

// Finds only the tool buttons, by exact and case-sensitive name; returns null for an unknown name
// and for Done, which has its own accessor.
QToolButton* AlbumGridBulkSelectionBar::button(const QString& accessibleName) const
{
    for (QToolButton* button : m_buttons)
        if (button->accessibleName() == accessibleName)
            return button;
    return nullptr;
}

} // namespace kavro
