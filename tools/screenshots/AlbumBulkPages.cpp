/*
 * Drives the live albums grid with synthetic mouse and context-menu events, grabs the window while
 * the band or the menu is still up, and returns the pixmap in a label. Both entry points prepare
 * the grid through the same helper and fall back to the live main window when it yields none. The
 * grab has to precede the button release, the menu's closing and the clearing of the selection,
 * which end the state being photographed.
 */
#include "WidgetAudit.h"
#include "AlbumBulkPages.h"

#include "PageSettle.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/RootView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace kavro {

namespace {

// Null when the grid is absent, hidden or without albums, so callers must test it before asking
// for tile positions.
AlbumGridView* albumsGrid(KavroApp& app)
{
    LibraryModel& model = app.library();
    model.closeDrill();
    model.collapseAlbumsExpansion(false);
    model.albumGridSelectionState.clearBulkSelection();
    model.selectSection(LibraryNavigation::Section::albums, true);
    QWidget* window = app.mainWindow();
    if (auto* root = window->findChild<RootView*>())
        root->sidebar()->show();
    window->setGeometry(0, 0, 1280, 800);
    window->show();
    // The settled-width layout lands a moment after the window takes its size: drag only after it.
    shots::settle(1500);
    auto* grid = window->findChild<AlbumGridView*>();
    return grid && grid->isVisible() && grid->rowGeometry().albumCount > 0 ? grid : nullptr;
}

QLabel* picture(const QPixmap& pixmap)
{
    static QPointer<QLabel> label;
    // Each call deletes the label of the call before, so a picture is valid only until the next
    // one is made. The QPointer reads null if the label was already deleted elsewhere.
    delete label;
    label = new QLabel;
    label->setPixmap(pixmap);
    label->setFixedSize(1280, 800);
    return label;
}

void mouse(QWidget* viewport, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    // A move has no button of its own; a button kept down during it travels in the held set
    // instead.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

} // namespace

QWidget* showAlbumsBulkBar(KavroApp& app)
{
    AlbumGridView* grid = albumsGrid(app);
    if (!grid)
        return app.mainWindow();
    QWidget* viewport = grid->viewport();
    const QPointF start(grid->rowGeometry().metrics.leadingPadding() / 2, grid->tileRect(0, 0).top() - 10);
    // Down and across: the first two tiles of row 1 and the top of row 2 under the band.
    const QRectF second = grid->tileRect(1, 1);
    const QPointF end(second.center().x(), second.top() + second.width() * 0.4);
    mouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Eight even moves: step 4 is halfway and step 8 lands exactly on the end point, where the
    // release follows.
    for (int step = 1; step <= 8; ++step)
        mouse(viewport, QEvent::MouseMove, start + (end - start) * step / 8.0, Qt::LeftButton);
    shots::settle(400);
    const QPixmap shot = WidgetAudit::auditedGrab(app.mainWindow());
    mouse(viewport, QEvent::MouseButtonRelease, end, Qt::NoButton);
    app.library().albumGridSelectionState.clearBulkSelection();
    shots::settle(300);
    return picture(shot);
}

QWidget* showAlbumsBulkMenu(KavroApp& app)
{
    AlbumGridView* grid = albumsGrid(app);
    if (!grid)
        return app.mainWindow();
    LibraryModel& model = app.library();
    const QList<AlbumSummary>& albums = grid->state().gridAlbums();
    for (qsizetype i = 0; i < std::min<qsizetype>(3, albums.size()); ++i)
        model.albumGridSelectionState.toggleBulkSelection(albums[i], i);
    shots::settle(400);
    QWidget* viewport = grid->viewport();
    const QPoint at = grid->tileRect(0, 1).center().toPoint();
    QContextMenuEvent open(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    // sendEvent returns only after the handler has run, so the search below relies on the menu
    // opening without blocking.
    QCoreApplication::sendEvent(viewport, &open);
    shots::settle(300);
    QMenu* menu = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<QMenu*>(widget); found && found->isVisible() && found->windowTitle() == u"Albums menu")
            menu = found;
    QWidget* window = app.mainWindow();
    QPixmap shot = WidgetAudit::auditedGrab(window);
    if (menu) {
        QPainter painter(&shot);
        // The menu is a top-level window and so missing from the main window's grab; it is painted
        // in at its screen position, mapped to window coordinates.
        painter.drawPixmap(window->mapFromGlobal(menu->pos()), WidgetAudit::auditedGrab(menu));
        painter.end();
        menu->close();
    }
    model.albumGridSelectionState.clearBulkSelection();
    shots::settle(300);
    return picture(shot);
}

} // namespace kavro
