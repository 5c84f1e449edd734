#include "LibraryCore/Support/Collation.h"

#include <QLocale>

namespace kavro::Collation {

QCollator localizedCaseInsensitive(bool numericDigits)
{
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(numericDigits);
    return collator;
}

} // namespace kavro::Collation
