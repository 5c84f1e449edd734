#pragma once
// Settings keys that more than one of the model's files read.
#include <QString>

namespace kavro {

// Whether fixes and edits may write their tags into the audio files, not only into the library.
inline const QString kAllowWritingTagsKey = QStringLiteral("libraryMetadataAllowWritingTagsToFiles");

} // namespace kavro
