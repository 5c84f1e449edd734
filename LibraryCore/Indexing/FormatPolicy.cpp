/*
 * Decides whether a file extension counts as library audio by looking up its lower-cased form in
 * one shared set.
 */
#include "LibraryCore/Indexing/FormatPolicy.h"

namespace kavro::FormatPolicy {

const QSet<QString>& supportedExtensions()
{
    // A function-local static: built thread-safely on first use, immutable after.
    static const QSet<QString> extensions{
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("flac"),
        QStringLiteral("alac"), QStringLiteral("wav"), QStringLiteral("aiff"), QStringLiteral("aif"),
        QStringLiteral("caf"), QStringLiteral("ogg"),
    };
    return extensions;
}

bool isSupportedExtension(QStringView extension)
{
    // Entries carry no dot, so "FLAC" matches once lowered but ".flac" does not.
    return supportedExtensions().contains(extension.toString().toLower());
}

} // namespace kavro::FormatPolicy
