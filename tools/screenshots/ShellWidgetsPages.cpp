#include "WidgetAudit.h"
#include "ShellWidgetsPages.h"

#include "KavroApp/AlbumGrid/BrowseSurfaceBootPlaceholder.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseOptimisticSectionShell.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/RootView.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace kavro {

namespace {

// A grabbed window as the shot (one at a time).
QWidget* shotOf(const QPixmap& canvas, const QString& title)
{
    static QPointer<QLabel> shot;
    delete shot;
    shot = new QLabel;
    shot->setPixmap(canvas);
    shot->setWindowTitle(title);
    return shot;
}

// The window as it is, with `cover` drawn over its detail content: what the root view shows while
// a section's surface is being built. The sidebar highlights the section.
QWidget* windowWithDetailCover(KavroApp& app, LibraryNavigation::Section highlighted, QWidget* cover)
{
    QWidget* window = app.mainWindow();
    auto* root = window->findChild<RootView*>();
    if (!root) {
        delete cover;
        return window;
    }
    app.library().closeDrill();
    app.library().selectSection(LibraryNavigation::Section::home, true);
    app.library().sidebarSelection.setSection(highlighted);
    QWidget* content = root->detailContent();
    cover->setAttribute(Qt::WA_DontShowOnScreen);
    cover->resize(content->size());
    cover->show();
    // The skeletons' tiles settle into their resting opacity, their spinner into view.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
    QPixmap canvas = WidgetAudit::auditedGrab(window);
    {
        QPainter painter(&canvas);
        painter.drawPixmap(content->mapTo(window, QPoint(0, 0)), WidgetAudit::auditedGrab(cover));
    }
    delete cover;
    app.library().sidebarSelection.setSection(LibraryNavigation::Section::home);
    return shotOf(canvas, QStringLiteral("Kavro loading"));
}

} // namespace

QWidget* showSectionShell(KavroApp& app, LibraryNavigation::Section section)
{
    return windowWithDetailCover(app, section, new BrowseOptimisticSectionShell(section));
}

QWidget* showBootPlaceholder(KavroApp& app)
{
    auto* environment = app.mainWindow()->findChild<BrowseEnvironment*>();
    return windowWithDetailCover(app, LibraryNavigation::Section::home,
                                 new BrowseSurfaceBootPlaceholder(environment, SettingsStore::standard()));
}

QWidget* showPendingFileTagWritesNotice(KavroApp& app)
{
    // A batch of twelve tracks whose run ended before their files took the tags.
    QList<PendingFileTagWrite> owed;
    const QDateTime queuedAt(QDate(2026, 3, 14), QTime(9, 26), QTimeZone::utc());
    for (qint64 id = 1; id <= 12; ++id)
        owed.append(PendingFileTagWrite{QStringLiteral("B"), queuedAt, MetadataPatchItem{.trackId = id}});
    LibraryModel& model = app.library();
    model.closeDrill();
    model.selectSection(LibraryNavigation::Section::home, true);
    model.setPendingFileTagWritesNotice(LibraryModel::pendingFileTagWritesSentence(owed));
    model.setPendingFileTagWritesRetryable(true);
    app.mainWindow()->setGeometry(0, 0, 1280, 800);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
    const QPixmap canvas = WidgetAudit::auditedGrab(app.mainWindow());
    // Only this shot shows it.
    model.setPendingFileTagWritesNotice(std::nullopt);
    model.setPendingFileTagWritesRetryable(false);
    return shotOf(canvas, QStringLiteral("Kavro"));
}

} // namespace kavro
