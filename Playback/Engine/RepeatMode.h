// The repeat switch of the play queue, stored in the settings as its text. Plain value; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/EnumText.h"

namespace kavro {

enum class RepeatMode { off, all, one };

// "off", "all", "one"; any other text (other case included) gives no mode.
QString toText(RepeatMode mode);
template <> std::optional<RepeatMode> fromText(QStringView text);
// Every case in cycle order.
const QList<RepeatMode>& allRepeatModes();

inline size_t qHash(RepeatMode mode, size_t seed = 0) noexcept
{
    return ::qHash(int(mode), seed);
}

} // namespace kavro
