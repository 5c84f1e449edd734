/*
 * Builds one page that sets painted track rows on the left against embedded menus on the right. A
 * single list of at least four tracks feeds it all: the same four go through each artwork mode,
 * and the first is also the subject of the track menu. The marks are written to the app's own
 * library model, so they outlast the page. Captions and menus restyle or rebuild themselves when
 * the theme's tokens change, so the page can stay open through a light/dark switch.
 */
#include "TrackRowsPage.h"

#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "KavroApp/Artwork/ArtworkHoverPlayOverlay.h"
#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Theme/ThemeController.h"
#include "StageGround.h"
#include "KavroApp/TrackList/TrackListTableRow.h"
#include "KavroApp/TrackList/TrackListViewOptionsMenu.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

namespace {

using C = TrackListColumnID;

// The styling is run once by hand, since the signal reports only later changes. The label is the
// connection's context, so the connection ends with the label and the lambda never meets a deleted
// one.
QLabel* caption(const QString& text, ThemeController& theme, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    const auto ink = [label](const ThemeTokens& tokens) {
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; padding: 10px 0 4px 0;").arg(tokens.muted.name()));
    };
    ink(theme.tokens());
    QObject::connect(&theme, &ThemeController::tokensChanged, label, ink);
    return label;
}

// An open menu drawn inside the page (menus are windows of their own and would not be captured).
// The app builds a menu at each opening, its icons drawn in the scheme of that moment: at a
// light/dark switch the page builds it again, as its next opening would.
QWidget* embedded(const QList<TrackListMenuItem>& items, ThemeController& theme, QWidget* parent, const QString& openSubmenu)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // Everything is captured by value: this runs again at later theme changes, long after the
    // arguments of embedded are gone.
    const auto build = [holder, layout, items, openSubmenu] {
        const bool shown = holder->isVisible();
        // On the first build the holder is not visible yet and the menu appears with the page. On
        // a rebuild, hiding the holder and showing it again brings the new menu up within this
        // call.
        if (shown)
            holder->hide();
        // Direct children only: a submenu owned by its menu is deleted along with it, and a
        // recursive search would list it for a second deletion.
        qDeleteAll(holder->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
        QMenu* menu = buildTrackListMenu(items, holder);
        // Takes away the popup window type, so that the menu is drawn as an ordinary child of the
        // holder.
        menu->setWindowFlags(Qt::Widget);
        menu->setParent(holder);
        if (!openSubmenu.isEmpty())
            for (QAction* action : menu->actions())
                if (action->text() == openSubmenu)
                    menu->setActiveAction(action);
        // Keeps the layout from stretching the menu to the width of the column.
        menu->setFixedSize(menu->sizeHint());
        layout->addWidget(menu);
        if (shown)
            holder->show();
    };
    build();
    QObject::connect(&theme, &ThemeController::tokensChanged, holder, build);
    return holder;
}

} // namespace

// The page has no parent, so it belongs to the caller.
QWidget* makeTrackRowsPage(KavroApp& app)
{
    LibraryModel& model = app.library();
    QList<Track> tracks = model.repository() ? model.repository()->allTracksSortedByTitle() : QList<Track>();
    // The code below reads indexes 0 to 3 unchecked, so a short or absent library is filled up to
    // four. The ids stay distinct because the size grows each time: with one real track the
    // fillers get 100001, 100002 and 100003.
    while (tracks.size() < 4) {
        Track filler;
        filler.id = 100000 + tracks.size();
        filler.title = QStringLiteral("Untitled");
        tracks.append(filler);
    }
    // Marks for the picture: a favourite, ratings, and one very long title.
    model.setFavourite(tracks.at(0).id, true);
    model.setTrackRating(tracks.at(0).id, 4);
    model.setTrackRating(tracks.at(2).id, 2);
    // The list was copied before the marks were set, so the ratings are repeated here for the rows
    // and the menu. The long title is set only in this copy and leaves the library's track alone.
    tracks[0].rating = 4;
    tracks[2].rating = 2;
    tracks[3].title = QStringLiteral("An extraordinarily long track title that goes on and on past the edge of its column (Extended Remix)");

    auto* page = new QWidget;
    page->setWindowTitle(QStringLiteral("Kavro track rows"));
    shots::followGround(page, app.theme(), &ThemeTokens::background);

    // Real covers through the window's artwork loader, as the app's rows get them.
    auto* environment = new BrowseEnvironment(model, app.playback(), app.theme(), page);
    // The factory holds a bare pointer, so the environment must live as long as any row that may
    // call it.
    const TrackListTableRowView::ArtworkFactory artwork = [environment](const Track& track, double size) {
        TrackArtworkThumb::Inputs inputs;
        inputs.track = track;
        inputs.cornerRadius = 4;
        inputs.displayTier = AlbumArtworkDisplayTier::browsePreviewFirst;
        inputs.displaySize = size;
        return std::make_unique<TrackArtworkThumb>(environment->artworkLoader(), environment->chromeArtwork(), inputs);
    };

    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(16, 8, 16, 16);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(0);
    layout->addLayout(rows, 1);

    const struct {
        TrackListArtworkMode mode;
        const char* title;
    } sections[] = {{TrackListArtworkMode::off, "Artwork off (odd rows banded, second row hovered, third now playing)"},
                    {TrackListArtworkMode::small, "Artwork small"},
                    {TrackListArtworkMode::large, "Artwork large (second row's artwork hovered: play button)"}};
    for (const auto& section : sections) {
        rows->addWidget(caption(QString::fromUtf8(section.title), app.theme(), page));
        TrackListViewOptionsProfile profile = TrackListViewOptionsProfile::defaultProfile();
        // Narrower than the defaults so the open menus fit beside the rows.
        profile.columnWidths = {{C::title, 220}, {C::artist, 150}, {C::album, 150}, {C::plays, 56}};
        if (section.mode != TrackListArtworkMode::off)
            profile.visibleColumns.prepend(C::artwork);
        const TrackListRowMetrics metrics = TrackListRowMetrics::forMode(section.mode);
        for (int i = 0; i < 4; ++i) {
            auto* view = new TrackListTableRowView(model, Scheduler::main(), &app.playback(), page);
            shots::followTokens(view, app.theme());
            view->setArtworkFactory(artwork);
            TrackListTableRow row;
            row.track = tracks.at(i);
            row.rowIndex = i;
            row.visibleColumns = profile.visibleColumns;
            // Copies the profile, which is local to this pass of the loop while the row lives on
            // in the page.
            row.widthForColumn = [profile](C column) { return profile.width(column); };
            row.rowHeight = metrics.rowHeight;
            row.artworkSize = metrics.artworkSize;
            // Index 2 is now playing and index 1 hovered in all three sections, not just in the
            // one whose caption says so.
            row.isNowPlaying = i == 2;
            view->setRow(row);
            view->setRowHovered(i == 1);
            // Hovering the row does not stand in for hovering its artwork: the overlay has a state
            // of its own, set only in the large section and only if the view has an overlay.
            if (i == 1 && section.mode == TrackListArtworkMode::large && view->artworkOverlay())
                view->artworkOverlay()->hoverState().updateArtworkHover(true);
            view->setFixedWidth(int(row.totalWidth()));
            rows->addWidget(view);
        }
    }
    rows->addStretch(1);

    auto* menus = new QVBoxLayout;
    menus->addWidget(caption(QStringLiteral("Track list options"), app.theme(), page));
    const QList<TrackListMenuItem> options = TrackListViewOptionsMenu::items(model);
    menus->addWidget(embedded(options, app.theme(), page, {}));
    // The second entry is shown opened out as a menu of its own, so the options must hold at least
    // two entries.
    menus->addWidget(caption(options.at(1).title, app.theme(), page));
    menus->addWidget(embedded(options.at(1).children, app.theme(), page, {}));
    menus->addWidget(caption(QStringLiteral("Track menu"), app.theme(), page));
    TrackContextMenu::Inputs inputs;
    inputs.track = tracks.at(0);
    inputs.showRatingControls = true;
    // The text must equal the action's exactly; without a match the menu is drawn with nothing
    // highlighted.
    menus->addWidget(embedded(TrackContextMenu::items(model, &app.playback(), inputs), app.theme(), page, QStringLiteral("Play Next")));
    menus->addStretch(1);
    layout->addLayout(menus);
    return page;
}

} // namespace kavro
