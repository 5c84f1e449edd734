// INTERIM stand-in: one first-folder question; a fresh id per question.
#pragma once

#include <QUuid>

namespace kavro {

struct FirstLibraryFolderImportPrompt {
    QUuid id = QUuid::createUuid();
    friend bool operator==(const FirstLibraryFolderImportPrompt&, const FirstLibraryFolderImportPrompt&) = default;
};

} // namespace kavro
