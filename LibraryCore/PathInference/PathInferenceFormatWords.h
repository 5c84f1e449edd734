// Format and quality words of release folder and album names (FLAC, MP3 320, 24bit, 2CD ...) and the
// clean-ups built on them alone: stray closers and genre/scene tag brackets at the start of a folder
// name, trailing bit-depth annotations of album names. Part of the stateless PathMetadataInference
// namespace; pure, callable from any thread.
#pragma once

#include <QString>
#include <QStringView>

namespace kavro::PathMetadataInference {

// The bracket's inner text names a format or quality ("FLAC 24-96", "320kbps", "2CD", "Vinyl Rip").
bool looksLikeFormatOrQualityBracket(QStringView inner);
// The whole bracket text is format, source and quality marks only ("FLAC", "WEB", "MP3 320",
// "24-96", "320 kbps", "CD FLAC"), so it never names a performer; "Vinyl Williams" is a name.
bool isFormatOrQualityTagOnly(QStringView inner);
// Drops leading stray "]" characters.
QString stripMalformedLeadingBracketGarbage(QStringView text);
// The bracket's inner text is a genre or scene tag ("Jazz, Fusion", "Deep House"), not a format.
bool looksLikeGenreSceneBracketPrefix(QStringView inner);
// Drops leading "[...]" groups while each is a genre or scene tag.
QString stripLeadingGenreBracketPrefixes(QStringView text);
// Drops trailing bit-depth annotations such as "(24 bit)" or "[24]", for album comparisons.
QString albumCoreNameStrippingCommonFormatAnnotations(QStringView text);

} // namespace kavro::PathMetadataInference
