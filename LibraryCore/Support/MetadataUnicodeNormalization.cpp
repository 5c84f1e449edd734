#include "LibraryCore/Support/MetadataUnicodeNormalization.h"

#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataUnicodeNormalization {

QString canonicalDisplay(QStringView text)
{
    return Text::trimmed(text).normalized(QString::NormalizationForm_C);
}

QString browseAlbumCompareKey(QStringView text)
{
    // Marks go before lower-casing, so "Å" and "a" meet whatever their case.
    return Text::lowercased(Text::foldDiacritics(canonicalDisplay(text)));
}

QString browseArtistCompareKey(QStringView text)
{
    return Text::lowercased(canonicalDisplay(text));
}

} // namespace kavro::MetadataUnicodeNormalization
