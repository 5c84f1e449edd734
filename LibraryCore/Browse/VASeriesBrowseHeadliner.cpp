/*
 * Turns album titles into series labels and recognises such labels. A title is trimmed, run
 * through an ordered list of marker patterns and freed of dangling separators before the prefix
 * goes in front. The SQL variant only trims, so its label can differ from the C++ one for the same
 * title.
 */
#include "LibraryCore/Browse/VASeriesBrowseHeadliner.h"

#include <vector>

#include "LibraryCore/Database/SqlIdentifier.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::VASeriesBrowseHeadliner {

namespace {

// Applied in this order, each to the result of the previous one; every match is removed.
const std::vector<Text::Regex>& seriesMarkerPatterns()
{
    // Compiled once, on the first call, and shared by later calls.
    static const std::vector<Text::Regex> patterns = [] {
        // The patterns are anchored at the end, so order matters: "Hits 12 2004" loses " 2004"
        // first, and only then can " 12" match and leave "Hits".
        const QStringView sources[] = {
            // Year stage.
            u"\\s*[\\(\\[]\\s*(19|20)\\d{2}\\s*[\\)\\]]\\s*$",
            u"\\s+(19|20)\\d{2}\\s*$",
            // Volume stage.
            u"\\s+[-\u2013\u2014]\\s*vol\\.?\\s*\\d+.*$",
            u"\\s+vol\\.?\\s*\\d+.*$",
            u"\\s+volume\\s+\\d+.*$",
            u"\\s+cd\\s*\\d+.*$",
            u"\\s+disc\\s*\\d+.*$",
            u"\\s+part\\s+\\d+.*$",
            u"\\s+#\\d+.*$",
            u"\\s+\\d{1,2}$",
            u"\\s+(I{1,3}|IV|VI{0,3}|IX|X{1,3}|XI{0,2})$",
        };
        std::vector<Text::Regex> compiled;
        compiled.reserve(std::size(sources));
        for (QStringView source : sources)
            compiled.emplace_back(source, Text::Regex::CaseInsensitive);
        return compiled;
    }();
    return patterns;
}

bool isTrailingSeparator(QChar c) noexcept
{
    return c == u'-' || c == u'\u2013' || c == u'\u2014' || c == u'\u00B7' || c == u':';
}

QString stripTrailingSeparators(QStringView text)
{
    QString current = Text::trimmed(text);
    // Trims again after each cut because spaces can stand between separators: "Hits - :" becomes
    // "Hits -", then "Hits".
    while (!current.isEmpty() && isTrailingSeparator(current.back())) {
        current.chop(1);
        current = Text::trimmed(current);
    }
    return current;
}

} // namespace

QString headliner(QStringView albumTitle, const std::optional<QString>& compiledBy)
{
    Q_UNUSED(compiledBy);
    return prefix.toString() + separator.toString() + normalizeSeriesName(albumTitle);
}

bool isVASeriesBrowseHeadliner(QStringView text)
{
    const QString folded = Text::lowercased(Text::trimmed(text));
    if (folded.isEmpty())
        return false;
    // The separator ends in a space that trimming removes from a bare "V.A · ", so a label with no
    // title after it is not recognised.
    return folded.startsWith(Text::lowercased(prefix.toString() + separator.toString()));
}

QString normalizeSeriesName(QStringView albumTitle)
{
    const QString trimmedTitle = Text::trimmed(albumTitle);
    if (trimmedTitle.isEmpty())
        return albumTitle.toString();
    QString name = trimmedTitle;
    for (const Text::Regex& pattern : seriesMarkerPatterns())
        name = pattern.replaceAll(name, u"");
    name = Text::trimmed(stripTrailingSeparators(name));
    // A title that is all marker, such as "(2004)", would end up empty and is kept instead. "1999"
    // stays anyway, since the bare year pattern needs a space before it.
    return name.isEmpty() ? trimmedTitle : name;
}

QString sqliteApproxHeadlinerExpr(QStringView albumColumn)
{
    // The column name is pasted into the SQL text as it is, so it has to be checked before the
    // expression is built.
    SqlIdentifier::requireColumnReference(albumColumn);
    return QStringLiteral("'") + prefix.toString() + separator.toString() + QStringLiteral("' || TRIM(") + albumColumn.toString()
        + QStringLiteral(")");
}

} // namespace kavro::VASeriesBrowseHeadliner
