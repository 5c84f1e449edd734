/*
 * Follows symbolic links by hand to get the absolute byte name SQLite uses for a database file,
 * and turns such names into text. sqliteName sends a path through appendAll and appendOne, which
 * share one Walk and call each other for link targets. An empty result means no name was found,
 * and the text functions then fall back to the path as given, made absolute. sideFileName stays in
 * bytes where it can.
 */
#include "LibraryCore/Support/DatabaseFileName.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>

namespace kavro::DatabaseFileName {

namespace {

// SQLite 3.40's walk follows 201 links in one name and refuses the next (a loop).
constexpr int kLinksSqliteFollows = 201;

// The name never ends in a slash, and links counts over the whole walk, nested targets included.
struct Walk {
    QByteArray name; // "" is the root
    int links = 0;
    bool failed = false;
};

void appendAll(Walk& walk, const QByteArray& path);

void appendOne(Walk& walk, const QByteArray& component)
{
    if (component == ".")
        return;
    if (component == "..") {
        // Works on the resolved name, so ".." after a link leaves the target's folder, not the
        // link's. At the root lastIndexOf gives -1, and the clamp keeps the name empty.
        walk.name.truncate(qMax<qsizetype>(0, walk.name.lastIndexOf('/')));
        return;
    }
    walk.name += QByteArray(QByteArray("/") + component);
    struct stat info {};
    if (::lstat(walk.name.constData(), &info) != 0) {
        // A name not there yet (a library to be made) is taken as it is written, as SQLite takes it.
        walk.failed = errno != ENOENT;
        return;
    }
    if (!S_ISLNK(info.st_mode))
        return;
    // The 202nd link fails the walk, which also ends the recursion when links point at each other.
    if (++walk.links > kLinksSqliteFollows) {
        walk.failed = true;
        return;
    }
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(walk.name.constData(), target.data(), size_t(target.size()));
    // readlink cuts a long target without an error, so a full buffer counts as failure.
    if (length <= 0 || length >= target.size()) {
        walk.failed = true;
        return;
    }
    target.truncate(qsizetype(length));
    // An absolute target starts again from the root; a relative one takes the place of the link's
    // own component. With /a/l pointing to ../b, the name goes back to /a, then to the root, then
    // to /b.
    if (target.startsWith('/'))
        walk.name.clear();
    else
        walk.name.chop(component.size() + 1);
    appendAll(walk, target);
}

void appendAll(Walk& walk, const QByteArray& path)
{
    for (const QByteArray& component : path.split('/')) {
        if (walk.failed)
            return;
        if (!component.isEmpty())
            appendOne(walk, component);
    }
}

QString absoluteText(const QString& path)
{
    return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
}

// Text that names exactly these bytes, or nothing.
std::optional<QString> asText(const QByteArray& bytes)
{
    const QString text = QFile::decodeName(bytes);
    // Decoding replaces bytes that are not valid text, so only a name that encodes back unchanged
    // still opens the same file.
    if (QFile::encodeName(text) != bytes)
        return std::nullopt;
    return text;
}

// path without its trailing slashes, split into the folder's text and its last component.
std::pair<QByteArray, QByteArray> lastComponent(const QString& path)
{
    QByteArray bytes = QFile::encodeName(path);
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    const qsizetype slash = bytes.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray("."), bytes};
    // "/music/lib.db/" gives "/music" and "lib.db"; "/" gives "/" and an empty last part.
    return {slash == 0 ? QByteArray("/") : bytes.left(slash), bytes.mid(slash + 1)};
}

} // namespace

QByteArray sqliteName(const QByteArray& path)
{
    Walk walk;
    if (!path.startsWith('/')) {
        char* here = ::getcwd(nullptr, 0);
        if (here == nullptr)
            return {};
        // The working folder goes through the same walk first, so its links count towards the
        // limit too.
        appendAll(walk, QByteArray(here));
        ::free(here);
    }
    appendAll(walk, path);
    if (walk.failed || walk.name.isEmpty())
        return {};
    return walk.name;
}

QString resolved(const QString& path)
{
    const QByteArray name = sqliteName(QFile::encodeName(path));
    if (name.isEmpty())
        return absoluteText(path);
    if (const std::optional<QString> text = asText(name))
        return *text;
    // Only the link's own name can be said: SQLite follows it from its real folder to the same file.
    const auto [folderText, last] = lastComponent(path);
    if (last.isEmpty() || last == "." || last == "..")
        return absoluteText(path);
    const std::optional<QString> real = asText(sqliteName(folderText));
    if (!real || real->isEmpty())
        return absoluteText(path);
    return (real->endsWith(u'/') ? *real : *real + u'/') + QFile::decodeName(last);
}

QString folderOf(const QString& path)
{
    const QByteArray folderText = lastComponent(path).first;
    if (const std::optional<QString> real = asText(sqliteName(folderText)); real && !real->isEmpty())
        return *real;
    // A file directly under the root ends here too, since sqliteName returns nothing for "/":
    // "/lib.db" gives "/".
    return absoluteText(QFile::decodeName(folderText));
}

QString sideFile(const QString& databasePath, QLatin1StringView suffix)
{
    return resolved(databasePath) + suffix;
}

QByteArray sideFileName(const QString& databasePath, const char* suffix)
{
    QByteArray name = sqliteName(QFile::encodeName(databasePath));
    if (name.isEmpty())
        name = QFile::encodeName(resolved(databasePath));
    return name + suffix;
}

QString shown(const QByteArray& name)
{
    if (std::optional<QString> text = asText(name))
        return *text;
    QString out;
    const auto* bytes = reinterpret_cast<const uchar*>(name.constData());
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size;) {
        const uchar lead = bytes[i];
        // The lead byte tells the sequence length; 0 marks a byte that cannot start one.
        int length = lead < 0x80 ? 1 : (lead & 0xe0) == 0xc0 ? 2 : (lead & 0xf0) == 0xe0 ? 3 : (lead & 0xf8) == 0xf0 ? 4 : 0;
        bool whole = length > 0 && i + length <= size;
        for (int k = 1; whole && k < length; ++k)
            whole = (bytes[i + k] & 0xc0) == 0x80;
        if (whole) {
            // Overlong forms, surrogates and what lies past U+10FFFF are no UTF-8 either.
            const QString piece = QString::fromUtf8(name.constData() + i, length);
            if (piece.toUtf8() == QByteArray(name.constData() + i, length)) {
                out += piece;
                i += length;
                continue;
            }
        }
        // Only one byte is escaped before decoding resumes, so the bytes 61 FF 62 come out as
        // a\xFFb.
        out += QStringLiteral("\\x") + QString::number(lead, 16).toUpper().rightJustified(2, u'0');
        ++i;
    }
    return out;
}

} // namespace kavro::DatabaseFileName
