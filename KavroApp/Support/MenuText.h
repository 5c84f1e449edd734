// Menu texts made from data (a playlist's name, a column group, a device, a preset): a menu reads
// "&" as the mark of the next letter's shortcut, so a name's own "&" is doubled to show as itself.
#pragma once

#include <QString>

namespace kavro {

inline QString menuText(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace kavro
