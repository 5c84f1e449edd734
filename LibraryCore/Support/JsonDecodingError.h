// Raised when JSON text or a JSON value does not have the form a record expects.
#pragma once

#include "LibraryCore/Support/Error.h"

namespace kavro {

class JsonDecodingError : public Error {
public:
    using Error::Error;
};

} // namespace kavro
