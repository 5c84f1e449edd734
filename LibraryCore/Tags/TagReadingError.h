// Failure to read an audio file's tags: its duration (the file is missing, unreadable or not
// media) or its list of metadata items cannot be loaded. Plain value; any thread.
#pragma once

#include "LibraryCore/Support/Error.h"

namespace kavro {

class TagReadingError : public Error {
public:
    enum class Kind { DurationUnavailable, MetadataUnavailable };
    TagReadingError(Kind kind, QString description) : Error(std::move(description)), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

} // namespace kavro
