// One library folder as the rest of the system sees it (a library_folders row without its bookmark).
// A plain value; any thread.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

namespace kavro {

class SettingsStore;

struct LibraryFolderRoot {
    qint64 id = 0;
    QString pathPrefix; // tracks whose paths lie under it belong to the folder
    QString label;
    bool isVisible = true;
    int sortOrder = 0;

    friend bool operator==(const LibraryFolderRoot&, const LibraryFolderRoot&) = default;

    // The managed media folder gets special treatment: labelled exactly "Kavro Library", or its path is
    // the managed music folder or inside it (on the standard settings store, or the one given).
    bool isKavroLibraryManaged() const;
    bool isKavroLibraryManaged(SettingsStore& settings) const;

    QJsonObject toJson() const;
    static LibraryFolderRoot fromJson(const QJsonObject& object);
};

size_t qHash(const LibraryFolderRoot& folder, size_t seed = 0) noexcept;

} // namespace kavro
