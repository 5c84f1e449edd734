// A list of names as the tags and the library compare them: each trimmed, the blank ones left out.
#pragma once

#include <QStringList>

#include "LibraryCore/Support/Text.h"

namespace kavro::Text {

inline QStringList trimmedNonBlank(const QStringList& values)
{
    QStringList out;
    for (const QString& value : values) {
        if (QString trimmed = Text::trimmed(value); !trimmed.isEmpty())
            out.append(std::move(trimmed));
    }
    return out;
}

} // namespace kavro::Text
