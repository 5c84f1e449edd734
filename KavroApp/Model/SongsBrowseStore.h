// The Songs list: every listed track, sorted by a column and narrowed by a filter, as one paged track
// list over the library's read interface (the whole list, or a search's matches while a filter is
// set), so a library of any size opens at once. Main thread, like the list it is.
#pragma once

#include <memory>

#include "KavroApp/Model/PagedTrackList.h"
#include "LibraryCore/Browse/LibraryReading.h"

namespace kavro {

class SongsBrowseStore final : public PagedTrackList {
    Q_OBJECT
public:
    explicit SongsBrowseStore(QObject* parent = nullptr);
    explicit SongsBrowseStore(Scheduler& scheduler, QObject* parent = nullptr);

    // Replaces the reader; loads nothing. Without one, loads change nothing.
    void bind(std::shared_ptr<LibraryReading> reader);
    const std::shared_ptr<LibraryReading>& reader() const noexcept { return m_reader; }

    // What a list reads through the library's read interface.
    static std::shared_ptr<const Reading> readingOf(std::shared_ptr<LibraryReading> reader);

private:
    std::shared_ptr<LibraryReading> m_reader;
};

} // namespace kavro
