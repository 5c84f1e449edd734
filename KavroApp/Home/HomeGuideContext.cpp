#include "KavroApp/Home/HomeGuideContext.h"

#include <QStringList>

#include "KavroApp/Indexing/LibraryFolderPicker.h"
#include "KavroApp/Model/LibraryModel.h"

namespace kavro {

namespace {

QString counted(qint64 n, const char* one, const char* many)
{
    return n == 1 ? QString::fromLatin1(one) : QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(many));
}

} // namespace

std::optional<QString> HomeGuideContext::statsLine() const
{
    return statsLine(m_model.libraryTrackCount(), m_model.albums().size(), m_model.libraryFolders().size());
}

std::optional<QString> HomeGuideContext::statsLine(qint64 tracks, qsizetype albums, qsizetype folders)
{
    if (tracks == 0)
        return std::nullopt;
    QStringList parts{counted(tracks, "1 track", "tracks")};
    if (albums > 0)
        parts.append(counted(albums, "1 album", "albums"));
    if (folders > 0)
        parts.append(counted(folders, "1 folder", "folders"));
    return parts.join(QStringLiteral(" \u00b7 "));
}

QList<HomeQuickLink> HomeGuideContext::libraryActionLinks(Action onCreatePlaylist, Action onSyncDevice) const
{
    LibraryModel* model = &m_model;
    const HomeGuideContext self = *this;
    return {
        {QStringLiteral("create-playlist"), QStringLiteral("Create a playlist"),
         QStringLiteral("Save an ordered list of tracks."), QStringLiteral("music.note.list"), std::move(onCreatePlaylist)},
        {QStringLiteral("add-music"), QStringLiteral("Add music"), QStringLiteral("Index another folder."),
         QStringLiteral("folder.fill.badge.plus"), [self] { self.addLibraryFolder(); }},
        {QStringLiteral("fix-metadata"), QStringLiteral("Fix metadata"), QStringLiteral("Clean titles, artists, and tags."),
         QStringLiteral("wrench.and.screwdriver.fill"),
         [model] {
             // The window installs the action when it is first shown; before that the card does nothing.
             if (model->openFixMetadataWindowAction)
                 model->openFixMetadataWindowAction();
         }},
        {QStringLiteral("sync-device"), QStringLiteral("Sync Device"), QStringLiteral("Pair iPhone or iPad with a QR code."),
         QStringLiteral("qrcode"), std::move(onSyncDevice)},
    };
}

void HomeGuideContext::addLibraryFolder() const
{
    // Starting the work cancels whatever library work still runs before the picker opens; the add
    // then registers and indexes under its own token, which the overlay's Cancel stops.
    LibraryModel* model = &m_model;
    m_model.beginCancellableLibraryWork([model](const CancelToken&) { LibraryFolderPicker::addFolder(*model); });
}

} // namespace kavro
