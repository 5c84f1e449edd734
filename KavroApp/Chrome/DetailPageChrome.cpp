/*
 * Builds and wires the parts the detail pages have in common, as free functions that keep no state
 * of their own between calls. buildActionRow makes the row first, then both buttons inside it, and
 * fills the menu through setPlaylistMenu, which can be called again later on the same button.
 * Colours are not set once: both buttons restyle themselves from their row's palette through
 * ParentPaletteWatch. The playing functions check the engine and the list before passing the list
 * on with an index.
 */
#include "KavroApp/Chrome/DetailPageChrome.h"

#include <algorithm>
#include <memory>

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QEvent>
#include <QFontInfo>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "KavroApp/Chrome/PlaylistPageChrome.h"
#include "KavroApp/Support/MenuText.h"
#include "KavroApp/Support/ParentPaletteWatch.h"
#include "KavroApp/Support/ProminentButton.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Playlists/Playlist.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro::DetailPageChrome {

namespace {
constexpr int kHeight = 40;
}

Column buildColumn(QWidget* canvas, const QString& namePrefix, int maxWidth, std::function<void()> onBack)
{
    auto* outer = new QHBoxLayout(canvas);
    outer->setContentsMargins(24, 44, 24, 0);
    outer->setSpacing(0);
    Column made;
    made.widget = new QWidget(canvas);
    made.widget->setObjectName(namePrefix + QStringLiteral("Column"));
    made.widget->setMaximumWidth(maxWidth);
    // The column has the only stretch factor, so it takes the width up to its maximum and the two
    // spacers share what is left. With a canvas of 1200 and a maximum of 900, 1152 remain inside
    // the margins and each spacer gets 126.
    outer->addStretch(0);
    outer->addWidget(made.widget, 1);
    outer->addStretch(0);

    made.layout = new QVBoxLayout(made.widget);
    made.layout->setContentsMargins(0, 0, 0, 0);
    made.layout->setSpacing(0);

    made.back = new QToolButton(made.widget);
    made.back->setObjectName(namePrefix + QStringLiteral("Back"));
    made.back->setToolButtonStyle(Qt::ToolButtonTextOnly);
    made.back->setAutoRaise(true);
    made.back->setCursor(Qt::PointingHandCursor);
    made.back->setFont(ThemeStyles::font(TextStyle::Body, QFont::Medium));
    // The button is also the connection's context, so the callback is dropped with it.
    QObject::connect(made.back, &QToolButton::clicked, made.back, std::move(onBack));
    made.layout->addWidget(made.back, 0, Qt::AlignLeft);
    made.layout->addSpacing(12);
    return made;
}

void styleBackOnWash(QAbstractButton* back)
{
    back->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(0,0,0,0.5); border: none; border-radius: 8px;"
                                       " padding: 3px 10px; } QToolButton:hover { background: rgba(0,0,0,0.62); }"
                                       " QToolButton:disabled { color: rgba(255,255,255,0.45); background: rgba(0,0,0,0.25); }"));
}

QPushButton* makePlayButton(const QString& objectName, QWidget* parent)
{
    QPushButton* play = PlaylistPageChrome::makePlayButton(objectName, parent);
    play->setFixedHeight(kHeight);
    // The playlist pages' prominent look, in the accent of the palette its row is given (the link
    // colour, which the theme and a page's own accent set). The row is watched, not the button: a
    // style sheet's palette stops what the button inherits.
    auto shown = std::make_shared<QColor>();
    // The last accent used is shared with the callback, so a palette change that leaves the accent
    // alone rebuilds neither icon nor sheet. It starts as an invalid colour, which differs from
    // the palette's, so the first run styles the button.
    ParentPaletteWatch::follow(play, [play, shown] {
        const QWidget* row = play->parentWidget();
        const QColor accent = (row ? row : play)->palette().color(QPalette::Active, QPalette::Link);
        if (accent == *shown)
            return;
        *shown = accent;
        play->setIcon(ThemeAssets::symbolIcon(QStringLiteral("play.fill"), ProminentButton::labelColour(accent)));
        play->setStyleSheet(PlaylistPageChrome::prominentStyleSheet(accent, QStringLiteral("0 20px")));
    });
    return play;
}

QToolButton* makeMoreButton(const QString& objectName, QWidget* parent)
{
    auto* more = new QToolButton(parent);
    more->setObjectName(objectName);
    more->setToolButtonStyle(Qt::ToolButtonIconOnly);
    more->setAccessibleName(QStringLiteral("More"));
    more->setToolTip(QStringLiteral("More"));
    // The symbol at the size the title-3 text would have, in the ink of either scheme (the row's
    // palette: it changes before the button's does).
    const int side = QFontInfo(ThemeStyles::font(TextStyle::Title3)).pixelSize();
    more->setIconSize(QSize(side, side));
    // The symbol already says "menu"; the style's arrow would crowd it. The sheet keeps the palette
    // the button was polished with (its fill), so it is set again with each new palette.
    ParentPaletteWatch::follow(more, [more] {
        const QWidget* row = more->parentWidget();
        const QColor ink = (row ? row : more)->palette().color(QPalette::Active, QPalette::ButtonText);
        more->setIcon(ThemeAssets::symbolIcon(QStringLiteral("ellipsis"), ink));
        more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    });
    more->setFixedSize(44, kHeight);
    more->setCursor(Qt::PointingHandCursor);
    more->setPopupMode(QToolButton::InstantPopup);
    return more;
}

void setPlaylistMenu(QToolButton* button, const QString& menuObjectName, const QList<Playlist>& playlists,
                     const QString& addPrefix, const PlaylistMenuActions& actions)
{
    // Deleted later, not at once: a playlist item calls addTo directly, and if that leads back
    // here, the old menu is still delivering its signal.
    if (QMenu* old = button->menu())
        old->deleteLater();
    // setMenu does not take ownership, so the button has to be the menu's parent for the menu to
    // go with it.
    auto* menu = new QMenu(button);
    menu->setObjectName(menuObjectName);
    QAction* create = menu->addAction(QStringLiteral("New Playlist\u2026"));
    // Calling an empty std::function throws; a disabled item cannot be triggered, so the callback
    // below runs only when there is one.
    create->setEnabled(bool(actions.newPlaylist));
    // Queued: the name prompt runs its own loop, after the menu has closed.
    QObject::connect(create, &QAction::triggered, button, [newPlaylist = actions.newPlaylist] { newPlaylist(); },
                     Qt::QueuedConnection);
    menu->addSeparator();
    if (playlists.isEmpty()) {
        menu->addAction(QStringLiteral("No playlists"))->setEnabled(false);
    } else {
        for (const Playlist& playlist : playlists) {
            QAction* add = menu->addAction(menuText(addPrefix + playlist.name));
            add->setEnabled(bool(actions.addTo));
            // The playlist and the callback are captured by value, because the item may be chosen
            // long after the caller's list and actions are gone.
            QObject::connect(add, &QAction::triggered, button, [addTo = actions.addTo, playlist] { addTo(playlist); });
        }
    }
    button->setMenu(menu);
}

ActionRow buildActionRow(QWidget* parent, const ActionRowNames& names, const QList<Playlist>& playlists,
                         const QString& addPrefix, const PlaylistMenuActions& actions)
{
    ActionRow made;
    made.widget = new QWidget(parent);
    made.widget->setObjectName(names.row);
    auto* layout = new QHBoxLayout(made.widget);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(12);
    // Both buttons must be children of the row, not of its parent: they read their colours from
    // the palette of parentWidget().
    made.play = makePlayButton(names.play, made.widget);
    made.more = makeMoreButton(names.more, made.widget);
    setPlaylistMenu(made.more, names.menu, playlists, addPrefix, actions);
    layout->addWidget(made.play);
    layout->addWidget(made.more);
    return made;
}

void addArtworkShadow(QWidget* artwork)
{
    // A widget holds one graphics effect and owns it, so setting this one deletes any earlier
    // effect, and a later one, such as the fade of fadeWholeWhileDisabled, would replace the
    // shadow.
    auto* shadow = new QGraphicsDropShadowEffect(artwork);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, qRound(0.25 * 255)));
    artwork->setGraphicsEffect(shadow);
}

void layOutHero(QBoxLayout* hero, QWidget* artworkRow, QWidget* textColumn, bool wide)
{
    auto* row = static_cast<QHBoxLayout*>(artworkRow->layout());
    // The margins and the hero's spacing add up: wide, 16 at the right plus a spacing of 16 make
    // 32; stacked, 24 at the bottom plus 0 make 24. The side margins are equal when stacked, which
    // keeps the artwork centred.
    row->setContentsMargins(wide ? 0 : 16, 0, 16, 24);
    row->setStretch(0, wide ? 0 : 1);
    row->setStretch(2, wide ? 0 : 1);
    const QBoxLayout::Direction direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Pages can call this on each width change, as the widgets are added again only when the
    // direction flips. The count matters the first time: a new layout may already have the wanted
    // direction but still be empty.
    if (hero->direction() == direction && hero->count() > 0)
        return;
    // Deleting a layout item leaves its widget alone, so the artwork row and the text column
    // survive to be added again below.
    while (hero->count() > 0)
        delete hero->takeAt(0);
    hero->setDirection(direction);
    // 32 beside the artwork (wide) and 24 below it (stacked), the shadow's room included.
    hero->setSpacing(wide ? 16 : 0);
    if (wide) {
        // Fixed holds the row to its size hint beside the text; Preferred, in the stacked case,
        // lets it span the hero so that its two stretches can centre the artwork.
        artworkRow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        hero->addWidget(artworkRow, 0, Qt::AlignTop);
        hero->addWidget(textColumn, 1, Qt::AlignTop);
    } else {
        artworkRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        hero->addWidget(artworkRow);
        hero->addWidget(textColumn, 1);
    }
}

void playTrack(PlaybackEngine* engine, const QList<Track>& tracks, const Track& track)
{
    // Matched by id, so a clicked copy whose other fields are out of date still finds its place.
    // The engine gets the whole list and the position: the third track gives 2.
    const auto at = std::find_if(tracks.cbegin(), tracks.cend(), [&](const Track& t) { return t.id == track.id; });
    if (at == tracks.cend() || !engine)
        return;
    engine->playAlbumTracks(tracks, int(at - tracks.cbegin()), true);
}

void playAll(PlaybackEngine* engine, const QList<Track>& tracks)
{
    if (!tracks.isEmpty() && engine)
        engine->playAlbumTracks(tracks, 0, true);
}

void shuffleAll(PlaybackEngine* engine, const QList<Track>& tracks)
{
    if (!tracks.isEmpty() && engine)
        engine->shuffleAlbumTracks(tracks, 0);
}

} // namespace kavro::DetailPageChrome
