/*
 * Rounds before it picks the unit, then trims the formatted number and puts the sign back.
 */
#include "LibraryCore/Support/ByteCountText.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace kavro {

QString ByteCountText::file(qint64 bytes)
{
    struct Unit {
        const char16_t* name;
        double size;
        int fractionDigits;
    };
    static constexpr std::array<Unit, 4> units{{{u"KB", 1e3, 0}, {u"MB", 1e6, 1}, {u"GB", 1e9, 2}, {u"TB", 1e12, 2}}};
    const double magnitude = std::abs(double(bytes));
    std::size_t index = 0;
    // The unit whose rounded count stays below 1000; TB takes everything above.
    for (; index + 1 < units.size(); ++index) {
        const Unit& unit = units[index];
        const double scale = std::pow(10.0, unit.fractionDigits);
        // 999,600 bytes is 999.6 KB, which rounds to 1000, so the loop moves on and the text
        // becomes "1 MB".
        if (std::round(magnitude / unit.size * scale) / scale < 1000)
            break;
    }
    const Unit& unit = units[index];
    QString number = QString::number(magnitude / unit.size, 'f', unit.fractionDigits);
    // Without a point the zeros count: "500" must not shrink to "5".
    if (number.contains(u'.')) {
        while (number.endsWith(u'0'))
            number.chop(1);
        if (number.endsWith(u'.'))
            number.chop(1);
    }
    // -400 bytes rounds to "0" and gets no sign.
    if (bytes < 0 && number != u"0")
        number.prepend(u'-');
    return number + u' ' + QString::fromUtf16(unit.name);
}

} // namespace kavro
