// The Songs list's state that start-up and the browse reload set: its sort and the library's track
// count. Holds only those until the Songs list's paging lives here too. Main thread.
#pragma once

#include <QObject>

#include "LibraryCore/Model/SongsSortKey.h"
#include "LibraryCore/Support/Observable.h"

namespace kavro {

class LibraryRepository;

class SongsBrowseStore final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    KAVRO_OBSERVABLE(SongsSortKey, sortKey, setSortKey, public, SongsSortKey::title)
    KAVRO_OBSERVABLE(bool, sortAscending, setSortAscending, public, true)
    KAVRO_OBSERVABLE(qint64, totalCount, setTotalCount, public, 0)

public:
    // The repository the Songs pages are read from; the caller keeps it alive while bound.
    void bind(LibraryRepository* reader) noexcept { m_reader = reader; }
    LibraryRepository* reader() const noexcept { return m_reader; }

private:
    LibraryRepository* m_reader = nullptr;
};

} // namespace kavro
