// The two failures of turning an embedded-tag snapshot into JSON text and back: text that is not
// valid Unicode on either side. No wording of its own (the user sees the generic library error
// sentence). Plain value; any thread.
#pragma once

#include <optional>
#include <QStringView>

#include "LibraryCore/Support/Error.h"

namespace kavro {

class EmbeddedTagPayloadError : public Error {
public:
    enum class Kind { Utf8EncodeFailed, Utf8DecodeFailed };

    explicit EmbeddedTagPayloadError(Kind kind)
        : Error(kind == Kind::Utf8EncodeFailed ? QStringLiteral("The embedded tag snapshot could not be encoded as UTF-8.")
                                               : QStringLiteral("The stored embedded tag snapshot is not valid UTF-8 text."))
        , m_kind(kind)
    {
    }
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

} // namespace kavro
