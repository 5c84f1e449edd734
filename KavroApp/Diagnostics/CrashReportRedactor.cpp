#include "KavroApp/Diagnostics/CrashReportRedactor.h"

#include <algorithm>
#include <pwd.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace kavro {

namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
// A path ends where its last segment's name ends: not inside a longer folder name.
bool isSegmentChar(QChar c) { return isWordChar(c) || c == u'-'; }

// Every occurrence of path that ends at a segment boundary.
void replacePath(QString& text, const QString& path, const QString& placeholder)
{
    if (path.isEmpty())
        return;
    qsizetype from = 0;
    while ((from = text.indexOf(path, from)) >= 0) {
        const qsizetype end = from + path.size();
        if (end < text.size() && isSegmentChar(text.at(end))) {
            from = end;
            continue;
        }
        text.replace(from, path.size(), placeholder);
        from += placeholder.size();
    }
}

// Every occurrence of the word that neither starts nor ends inside a longer word.
void replaceWord(QString& text, const QString& word, const QString& placeholder)
{
    if (word.isEmpty())
        return;
    qsizetype from = 0;
    while ((from = text.indexOf(word, from)) >= 0) {
        const qsizetype end = from + word.size();
        const bool inside = (from > 0 && isWordChar(text.at(from - 1))) || (end < text.size() && isWordChar(text.at(end)));
        if (inside) {
            from = end;
            continue;
        }
        text.replace(from, word.size(), placeholder);
        from += placeholder.size();
    }
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

UserIdentity UserIdentity::current()
{
    UserIdentity identity{QDir::homePath(), {}};
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        identity.login = QString::fromLocal8Bit(entry->pw_name);
    return identity;
}

QString CrashReportRedactor::redact(const QString& input) const
{
    if (includeFullPaths || input.isEmpty())
        return input;
    const UserIdentity user = identity ? *identity : UserIdentity::current();
    QString text = input;

    // Longest first: a folder inside another (or inside the home folder) keeps its own name out.
    QStringList folders;
    for (const QString& path : libraryFolderPaths) {
        const QString trimmed = withoutTrailingSlash(path);
        if (trimmed.size() > 1)
            folders.append(trimmed);
    }
    std::stable_sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : std::as_const(folders))
        replacePath(text, folder, libraryFolderPlaceholder);

    QStringList homes;
    const QString home = withoutTrailingSlash(user.home);
    if (home.size() > 1) {
        homes.append(home);
        const QString canonical = QFileInfo(home).canonicalFilePath();
        if (!canonical.isEmpty() && canonical != home)
            homes.append(canonical);
    }
    if (!user.login.isEmpty())
        homes.append(QStringLiteral("/home/") + user.login);
    for (const QString& path : std::as_const(homes))
        replacePath(text, path, homePlaceholder);
    replaceWord(text, user.login, userPlaceholder);

    static const QRegularExpression volumes(QStringLiteral(R"((?:/run)?/media/[^/\s"]+(?:/[^\s"]*)?|/mnt/[^/\s"]+(?:/[^\s"]*)?)"));
    text.replace(volumes, volumePlaceholder);

    // What follows a hidden folder names the user's music (artist and album folders, the file):
    // up to a closing quote, ": " or the line's end.
    static const QRegularExpression tails(QStringLiteral(R"((<LIBRARY_FOLDER>|<HOME>)/[^"“”\n]*?(?=["“”\n]|: |$))"));
    text.replace(tails, QStringLiteral("\\1/") + namePlaceholder);
    // A quoted title in a message ("Couldn't play “Song”") is a name too; a quoted path already
    // redacted above keeps its placeholder.
    static const QRegularExpression quoted(QStringLiteral(R"("[^"\n]*"|“[^”\n]*”)"));
    QString out;
    qsizetype last = 0;
    for (auto it = quoted.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString span = match.captured();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += span.size() <= 2 || span.at(1) == u'<' ? span : span.front() + namePlaceholder + span.back();
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString CrashReportRedactor::redactLog(const QString& input) const
{
    if (includeFullPaths)
        return input;
    QString text = redact(input);
    static const QRegularExpression fileField(QStringLiteral(R"((?<=\bfile=).*?(?= message=|$))"),
                                              QRegularExpression::MultilineOption);
    text.replace(fileField, namePlaceholder);
    // A metadata finding's line ("[kind] summary — detail") quotes the tags it is about.
    static const QRegularExpression finding(QStringLiteral(R"(^(.*kavro\.metadataAudit.*?\[\w+\] ).*$)"),
                                            QRegularExpression::MultilineOption);
    text.replace(finding, QStringLiteral("\\1") + namePlaceholder);
    return text;
}

bool CrashReportRedactor::isNameKey(const QString& key)
{
    static const QSet<QString> keys{QStringLiteral("artist"), QStringLiteral("album"), QStringLiteral("name"),
                                    QStringLiteral("title"), QStringLiteral("fileName"), QStringLiteral("lastPathComponent")};
    return keys.contains(key);
}

QString CrashReportRedactor::redactDetail(const QString& key, const QString& value) const
{
    if (!includeFullPaths && isNameKey(key) && !value.isEmpty())
        return namePlaceholder;
    return redact(value);
}

QString CrashReportRedactor::redactTitle(const QString& title) const
{
    return includeFullPaths || title.isEmpty() ? title : namePlaceholder;
}

} // namespace kavro
