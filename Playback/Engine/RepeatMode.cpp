/*
 * Converts repeat modes to text and back; parsing compares the text with toText of each listed
 * mode, so both directions share one set of spellings.
 */
#include "Playback/Engine/RepeatMode.h"

namespace kavro {

QString toText(RepeatMode mode)
{
    switch (mode) {
    case RepeatMode::off: return QStringLiteral("off");
    case RepeatMode::all: return QStringLiteral("all");
    case RepeatMode::one: return QStringLiteral("one");
    }
    return {};
}

template <> std::optional<RepeatMode> fromText(QStringView text)
{
    for (const RepeatMode mode : allRepeatModes())
        if (text == toText(mode))
            return mode;
    return std::nullopt;
}

const QList<RepeatMode>& allRepeatModes()
{
    // A mode missing from this list would never be recognised by fromText.
    static const QList<RepeatMode> modes{RepeatMode::off, RepeatMode::all, RepeatMode::one};
    return modes;
}

} // namespace kavro
