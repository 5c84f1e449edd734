// The Songs list's side of the model: the debounced filter, the one entry that loads its pages, and
// the track-table columns it can sort by.
#include "KavroApp/Model/LibraryModel.h"

#include "LibraryCore/Support/LibraryErrorDescription.h"

namespace kavro {

void LibraryModel::scheduleSongsFilterUpdate(const QString& text)
{
    setSongsFilterQuery(text);
    if (songsFilterTask)
        songsFilterTask->cancel();
    const CancelToken task;
    songsFilterTask = task;
    m_scheduler.post(
        [this, task, text] {
            if (task.isCancelled() || songsFilterQuery() != text)
                return;
            songsFilterTask.reset();
            songsBrowse.setFilterQuery(text.trimmed());
            if (navigation.section() == Section::songs)
                loadSongsPage(true);
        },
        kSongsFilterDebounceSeconds, this);
}

void LibraryModel::cancelSongsFilterUpdate()
{
    const bool wasFiltering = !songsFilterQuery().trimmed().isEmpty() || !songsBrowse.filterQuery().trimmed().isEmpty();
    if (songsFilterTask)
        songsFilterTask->cancel();
    songsFilterTask.reset();
    setSongsFilterQuery(QString());
    // Every section change lands here: without a filter in force the list keeps its pages, and a
    // page being read still arrives.
    if (!songsBrowse.filterQuery().isEmpty())
        songsBrowse.setFilterQuery(QString());
    if (wasFiltering)
        songsBrowseNeedsReload = true;
}

void LibraryModel::loadSongsPage(bool reset)
{
    if (navigation.section() != Section::songs || navigation.drill())
        return;
    songsBrowse.loadPage(reset, [this](std::exception_ptr error) {
        if (!error)
            return;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            setLastError(LibraryErrorDescription::userMessage(e));
        } catch (...) {
            setLastError(QStringLiteral("The song list couldn\u2019t be loaded."));
        }
    });
}

} // namespace kavro
