/*
 * Keeps downloaded audio on disk with the file names as the only index. Finished files lie in
 * "audio", unfinished ones in "partial" beside a text note of the byte ranges already proven.
 * Lookups list a folder and parse names, so the code that builds a name and the code that parses
 * it have to agree. A finished file is first put in place by a rename, and only then does keepOnly
 * delete the track's other files. Calls given an inventory keep its entries and totals in step
 * with the disk, also when a deletion fails halfway and throws.
 */
#include "LibraryCore/Sync/DeviceLibraryMediaStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/LibraryStorageRoots.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

constexpr QStringView kRootName = u"DeviceLibraryMedia";
constexpr QStringView kAudioName = u"audio";
constexpr qsizetype kMaximumExtensionLength = 8;
// A partial's version field for bytes sent under an unsettled stamp: "unsettled" or "unsettled-<version>".
constexpr QStringView kUnsettledVersion = u"unsettled";
constexpr QStringView kUnsettledPrefix = u"unsettled-";

// The entries of the audio folder in listing order (no sorting), files and folders alike.
QFileInfoList listing(const QString& folder)
{
    // Hidden and System bring in dot files and dangling links too, so a removal can find them. A
    // folder that is missing lists as empty, which callers that must tell the two apart check
    // beforehand.
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
}

QString trackPrefix(qint64 macTrackId)
{
    // The dot belongs to the prefix: "42." does not match "420.mp3".
    return QString::number(macTrackId) + u'.';
}

// The track a file name belongs to: the one whose decimal id and a dot begin it.
std::optional<qint64> ownerOf(const QString& name)
{
    const qsizetype dot = name.indexOf(u'.');
    // A name without a dot, or one beginning with it, has no id in front.
    if (dot <= 0)
        return std::nullopt;
    const QStringView stem = QStringView(name).first(dot);
    const std::optional<qint64> id = Text::decimalInt64(stem);
    // The id has to print back exactly as it was written. "007.mp3" reads as 7 but prints "7", so
    // no track owns it; otherwise the inventory would file it under 7 while a search for the
    // prefix "7." would miss it.
    if (!id || QString::number(*id) != stem)
        return std::nullopt;
    return id;
}

[[noreturn]] void failOn(const QString& what, const QString& path, const QString& detail)
{
    // The three texts go in with a single arg call, so a "%1" inside a path is not taken for a
    // placeholder.
    throw Error(QStringLiteral("Could not %1 \u201C%2\u201D: %3").arg(what, path, detail));
}

} // namespace

// The root is cleaned once here, because later comparisons of paths are plain text comparisons
// against it. Only the audio folder is made; the partial folder is not.
DeviceLibraryMediaStore::DeviceLibraryMediaStore(QString rootURL, bool createDirectories) : m_root(QDir::cleanPath(rootURL))
{
    if (createDirectories && !QDir().mkpath(audioDirectoryURL()))
        failOn(QStringLiteral("create the folder"), audioDirectoryURL(), QStringLiteral("the folder could not be made."));
}

DeviceLibraryMediaStore DeviceLibraryMediaStore::underApplicationSupport(const QString& applicationSupportDirectory,
                                                                         bool createDirectories)
{
    return DeviceLibraryMediaStore(applicationSupportDirectory + u'/' + kRootName.toString(), createDirectories);
}

DeviceLibraryMediaStore DeviceLibraryMediaStore::makeDeviceLibraryMediaStore(const LibraryStorageRoots& roots,
                                                                             bool createDirectories)
{
    return underApplicationSupport(roots.applicationSupportDirectory, createDirectories);
}

QString DeviceLibraryMediaStore::audioDirectoryURL() const
{
    return m_root + u'/' + kAudioName.toString();
}

QString DeviceLibraryMediaStore::normalizedExtension(QStringView extension)
{
    qsizetype begin = 0;
    qsizetype end = extension.size();
    while (begin < end && extension[begin] == u'.')
        ++begin;
    while (end > begin && extension[end - 1] == u'.')
        --end;
    // Lower-casing comes before the length and character checks, so they judge the text that is
    // really stored. ".FLAC" becomes "flac", while "tar.gz" keeps its inner dot and becomes "bin".
    // With no dot or slash left, the result stays one field of a name.
    const QString lowered = extension.mid(begin, end - begin).toString().toLower();
    if (lowered.isEmpty() || lowered.size() > kMaximumExtensionLength)
        return QStringLiteral("bin");
    for (QChar c : lowered)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return QStringLiteral("bin");
    return lowered;
}

QString DeviceLibraryMediaStore::audioURL(qint64 macTrackId, QStringView fileExtension) const
{
    return audioDirectoryURL() + u'/' + trackPrefix(macTrackId) + normalizedExtension(fileExtension);
}

std::optional<QString> DeviceLibraryMediaStore::existingAudioURL(qint64 macTrackId) const
{
    const QString prefix = trackPrefix(macTrackId);
    // exists() follows links, so a dangling link is passed over and the next entry of the track
    // gets its chance.
    for (const QFileInfo& entry : listing(audioDirectoryURL()))
        if (entry.fileName().startsWith(prefix) && entry.exists())
            return QDir::cleanPath(entry.absoluteFilePath());
    return std::nullopt;
}

QHash<qint64, QString> DeviceLibraryMediaStore::existingAudioURLs() const
{
    QHash<qint64, QString> files;
    for (const QFileInfo& entry : listing(audioDirectoryURL())) {
        const std::optional<qint64> id = ownerOf(entry.fileName());
        // The first existing entry in listing order wins, as in existingAudioURL; contains() keeps
        // a later one from replacing it.
        if (!id || files.contains(*id) || !entry.exists())
            continue;
        files.insert(*id, QDir::cleanPath(entry.absoluteFilePath()));
    }
    return files;
}

QString DeviceLibraryMediaStore::writeAudio(qint64 macTrackId, QStringView fileExtension, const QByteArray& data) const
{
    // Without a caller's inventory, one listing is made for this call and dropped afterwards.
    DeviceLibraryAudioInventory listed = inventory();
    return writeAudio(macTrackId, fileExtension, data, listed);
}

void DeviceLibraryMediaStore::removeAudio(qint64 macTrackId) const
{
    DeviceLibraryAudioInventory listed = inventory();
    removeAudio(macTrackId, listed);
}

QString DeviceLibraryMediaStore::writeAudio(qint64 macTrackId, QStringView fileExtension, const QByteArray& data,
                                            DeviceLibraryAudioInventory& inventory) const
{
    const QString target = audioURL(macTrackId, fileExtension);
    if (!QFileInfo(audioDirectoryURL()).isDir())
        failOn(QStringLiteral("list"), audioDirectoryURL(), QStringLiteral("the folder does not exist."));
    // QSaveFile writes to a temporary file and renames it over the target in commit(). A failed
    // open, a short write or a failed commit leaves the old file untouched, and keepOnly is not
    // reached.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        failOn(QStringLiteral("write"), target, file.errorString());
    keepOnly(macTrackId, QFileInfo(target).fileName(), data.size(), inventory);
    return QDir::cleanPath(target);
}

// Precondition: the file called name is already in place, since everything else the track owns is
// deleted here. Without that order a failure could leave the track with no audio at all.
void DeviceLibraryMediaStore::keepOnly(qint64 macTrackId, const QString& name, qint64 size, DeviceLibraryAudioInventory& inventory) const
{
    // The one of the same name was replaced with the rename; the others are removed.
    QList<DeviceLibraryAudioInventory::Entry> entries = inventory.take(macTrackId);
    // Added before any deletion, so the inventory holds the new file even if the loop throws. It
    // also becomes the track's first entry, which makes fileOf return it ahead of leftovers.
    inventory.add(macTrackId, {name, false, true, true, size});
    const QString folder = audioDirectoryURL();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].name == name)
            continue;
        const QString path = folder + u'/' + entries[i].name;
        const bool removed = entries[i].isFolder ? QDir(path).removeRecursively() : QFile::remove(path);
        // A failed removal counts only if something is still there. exists() is false for a
        // dangling link, hence the separate link check.
        if (!removed && (QFileInfo::exists(path) || QFileInfo(path).isSymLink())) {
            // Entries before i are gone and stay out. Those from i on are still on disk, so they
            // go back in and the totals remain right for a caller that catches the error.
            for (qsizetype j = i; j < entries.size(); ++j)
                if (entries[j].name != name)
                    inventory.add(macTrackId, entries[j]);
            failOn(QStringLiteral("delete"), path, QStringLiteral("the file could not be removed."));
        }
    }
}

QString DeviceLibraryMediaStore::partialDirectoryURL() const
{
    return m_root + QStringLiteral("/partial");
}

QString DeviceLibraryMediaStore::storableVersion(QStringView version)
{
    if (version.size() > 64)
        return {};
    // Dots are refused because the partial's name is split at them; one inside the version would
    // shift the fields after it. Blanks are refused too, and the proven-parts header relies on
    // that.
    for (QChar c : version)
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-'))
            return {};
    return version.toString();
}

QString DeviceLibraryMediaStore::partialAudioURL(qint64 macTrackId, const DeviceLibraryFileMark& mark, QStringView version,
                                                 qint64 provenBytes, QStringView fileExtension, bool unsettled) const
{
    const QString stored = storableVersion(version);
    // "0" stands for a version that is missing or cannot be stored, so the field is not empty and
    // parsedPartial can tell the case apart.
    QString versionField = stored.isEmpty() ? QStringLiteral("0") : stored;
    if (unsettled)
        versionField = stored.isEmpty() ? kUnsettledVersion.toString() : kUnsettledPrefix.toString() + stored;
    // For track 4211 with 524288 of 1048576 bytes proven and no version, the name is
    // "4211.1048576.1700000000123.0.524288.flac.part". The proven count is part of the name, so
    // recording progress means giving the file another name.
    return partialDirectoryURL() + u'/'
        + QStringLiteral("%1.%2.%3.%4.%5.%6.part")
              .arg(macTrackId)
              .arg(mark.size)
              .arg(mark.modifiedMs)
              .arg(versionField)
              .arg(provenBytes)
              .arg(normalizedExtension(fileExtension));
}

namespace {

// A partial file as partialAudioURL names it, or none: "<id>.<size>.<modifiedMs>.<version, or 0, or
// unsettled-<version>>.<proven>.<extension>.part"; the bytes past the proven ones are the receiver's
// to take back.
std::optional<DeviceLibraryPartialAudio> parsedPartial(const QFileInfo& entry)
{
    const QString name = entry.fileName();
    if (!entry.isFile() || entry.isSymLink())
        return std::nullopt;
    const QStringList parts = name.split(u'.');
    // Seven fields are what partialAudioURL produces. The note "<id>.parts" has two and is passed
    // over here.
    if (parts.size() != 7 || parts.at(6) != u"part")
        return std::nullopt;
    const std::optional<qint64> id = ownerOf(name);
    const std::optional<qint64> size = Text::decimalInt64(parts.at(1));
    const std::optional<qint64> modified = Text::decimalInt64(parts.at(2));
    QStringView versionField = parts.at(3);
    const bool unsettled = versionField == kUnsettledVersion || versionField.startsWith(kUnsettledPrefix);
    // The prefix is one character longer than the bare word, so the cut is capped at the field's
    // length: "unsettled" leaves nothing, "unsettled-77-5" leaves "77-5".
    if (unsettled)
        versionField = versionField.sliced(std::min(versionField.size(), kUnsettledPrefix.size()));
    const QString version = versionField.isEmpty() || versionField == u"0" ? QString() : DeviceLibraryMediaStore::storableVersion(versionField);
    const std::optional<qint64> proven = Text::decimalInt64(parts.at(4));
    const QString extension = DeviceLibraryMediaStore::normalizedExtension(parts.at(5));
    // A name is believed only if its numbers fit together and the file holds at least the proven
    // bytes. A longer file is accepted, but only the proven count is reported. The extension has
    // to be in normalised form already, and a settled version field that cannot be stored is
    // refused rather than read as "no version".
    if (!id || !size || !modified || !proven || *size < 0 || *proven < 0 || *proven > *size || extension != parts.at(5) || entry.size() < *proven
        || (version.isEmpty() && parts.at(3) != u"0" && !unsettled))
        return std::nullopt;
    return DeviceLibraryPartialAudio{QDir::cleanPath(entry.absoluteFilePath()), *id, {*size, *modified}, extension, *proven, version, unsettled};
}

} // namespace

std::optional<DeviceLibraryPartialAudio> DeviceLibraryMediaStore::partialAudio(qint64 macTrackId) const
{
    std::optional<DeviceLibraryPartialAudio> best;
    const QString prefix = trackPrefix(macTrackId);
    for (const QFileInfo& entry : listing(partialDirectoryURL())) {
        if (!entry.fileName().startsWith(prefix))
            continue;
        // The strict comparison keeps the earlier entry when two hold equally many proven bytes.
        if (std::optional<DeviceLibraryPartialAudio> partial = parsedPartial(entry); partial && (!best || partial->receivedBytes > best->receivedBytes))
            best = std::move(partial);
    }
    return best;
}

QHash<qint64, DeviceLibraryPartialAudio> DeviceLibraryMediaStore::partialAudios() const
{
    QHash<qint64, DeviceLibraryPartialAudio> best;
    for (const QFileInfo& entry : listing(partialDirectoryURL()))
        if (std::optional<DeviceLibraryPartialAudio> partial = parsedPartial(entry)) {
            const auto held = best.constFind(partial->macTrackId);
            // Same choice as in partialAudio: more proven bytes win, and a tie keeps the first one
            // listed.
            if (held == best.cend() || partial->receivedBytes > held->receivedBytes)
                best.insert(partial->macTrackId, std::move(*partial));
        }
    return best;
}

void DeviceLibraryMediaStore::discardPartialAudio(const DeviceLibraryPartialAudio& partial)
{
    if (!QFile::remove(partial.path) && QFileInfo::exists(partial.path))
        failOn(QStringLiteral("delete"), partial.path, QStringLiteral("the file could not be removed."));
}

void DeviceLibraryMediaStore::removePartialAudio(qint64 macTrackId) const
{
    const QString prefix = trackPrefix(macTrackId);
    // The prefix also matches the track's "<id>.parts" note, so the note goes together with the
    // partial files. Names that parsedPartial would refuse are deleted as well.
    for (const QFileInfo& entry : listing(partialDirectoryURL()))
        if (entry.fileName().startsWith(prefix) && !QFile::remove(entry.absoluteFilePath()) && QFileInfo::exists(entry.absoluteFilePath()))
            failOn(QStringLiteral("delete"), entry.absoluteFilePath(), QStringLiteral("the file could not be removed."));
}

// Nothing here compares receivedBytes with the mark's size, so the caller has to pass a partial
// that is complete. receivedBytes is then entered in the inventory as the file's size.
QString DeviceLibraryMediaStore::commitPartialAudio(const DeviceLibraryPartialAudio& partial, DeviceLibraryAudioInventory& inventory) const
{
    const QString target = audioURL(partial.macTrackId, partial.fileExtension);
    // A download that found the name free took it already.
    if (partial.path != target && ::rename(QFile::encodeName(partial.path).constData(), QFile::encodeName(target).constData()) != 0)
        failOn(QStringLiteral("write"), target, QString::fromLocal8Bit(std::strerror(errno)));
    keepOnly(partial.macTrackId, QFileInfo(target).fileName(), partial.receivedBytes, inventory);
    return QDir::cleanPath(target);
}

QString DeviceLibraryMediaStore::provenPartsURL(qint64 macTrackId) const
{
    return partialDirectoryURL() + u'/' + trackPrefix(macTrackId) + QStringLiteral("parts");
}

namespace {

// The first line of the note ties it to one state of the hub's file. provenParts compares it byte
// for byte, so another size, time or version makes the whole note void.
QByteArray provenPartsHeader(const DeviceLibraryPartialAudio& partial)
{
    return QByteArray::number(partial.mark.size) + ' ' + QByteArray::number(partial.mark.modifiedMs) + ' ' + partial.version.toLatin1() + '\n';
}

QByteArray provenPartLine(const DeviceLibraryProvenPart& part)
{
    // Fields are separated by single blanks, so told must hold none: an extra one would give five
    // fields and provenParts would refuse the note.
    return QByteArray::number(part.start) + ' ' + QByteArray::number(part.end) + ' ' + part.told.toLatin1() + (part.settled ? " 1\n" : " 0\n");
}

} // namespace

void DeviceLibraryMediaStore::noteProvenParts(const DeviceLibraryPartialAudio& partial, const QList<DeviceLibraryProvenPart>& parts,
                                              bool fromStart, bool allSettled) const noexcept
{
    // Without a version, the header could not tell two writes of the same size and time apart, so
    // no note is kept.
    if (partial.version.isEmpty())
        return;
    try {
        QByteArray text;
        QFile file(provenPartsURL(partial.macTrackId));
        // Plain appending is the usual case: the header and the earlier lines stand, and only the
        // new parts are added.
        QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append;
        if (fromStart) {
            text = provenPartsHeader(partial);
            mode = QIODevice::WriteOnly | QIODevice::Truncate;
        } else if (allSettled) {
            // Read under the partial's proven bytes as they were before these parts.
            DeviceLibraryPartialAudio before = partial;
            // The new parts are not in the note yet, so it is read only up to where they begin.
            // With 196608 bytes proven and a new part from 131072, the old lines must cover
            // exactly 0 to 131072. If they do not, only the new parts are written, and since these
            // do not start at 0 a later provenParts gives none.
            before.receivedBytes = parts.isEmpty() ? partial.receivedBytes : parts.first().start;
            text = provenPartsHeader(partial);
            // The old lines are read into memory before the file is opened with Truncate further
            // down; the other way round they would be lost.
            for (DeviceLibraryProvenPart earlier : provenParts(before).value_or(QList<DeviceLibraryProvenPart>())) {
                earlier.settled = true;
                text += provenPartLine(earlier);
            }
            mode = QIODevice::WriteOnly | QIODevice::Truncate;
        }
        for (const DeviceLibraryProvenPart& part : parts)
            text += provenPartLine(part);
        if (file.open(mode))
            file.write(text);
    } catch (...) {
    }
}

std::optional<QList<DeviceLibraryProvenPart>> DeviceLibraryMediaStore::provenParts(const DeviceLibraryPartialAudio& partial) const
{
    if (partial.version.isEmpty())
        return std::nullopt;
    QFile file(provenPartsURL(partial.macTrackId));
    // A few lines per part of 64 KiB or more.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 8 * 1024 * 1024 || file.readLine() != provenPartsHeader(partial))
        return std::nullopt;
    QList<DeviceLibraryProvenPart> parts;
    // The lines have to join without a gap, each starting where the last one ended, and finish
    // exactly at receivedBytes. "0 65536 x 1" and "65536 131072 x 0" satisfy 131072 proven bytes,
    // but not 100000, because the second line runs past it. With nothing proven the list is empty,
    // which is not the same as none.
    for (qint64 at = 0; at < partial.receivedBytes;) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        // At the end of the file readLine gives an empty line, which splits into one field, so a
        // note that stops short is refused here.
        if (fields.size() != 4)
            return std::nullopt;
        const std::optional<qint64> start = Text::decimalInt64(QString::fromLatin1(fields[0]));
        const std::optional<qint64> end = Text::decimalInt64(QString::fromLatin1(fields[1]));
        // An unreadable start is an empty optional and therefore differs from at. Requiring end to
        // lie beyond at guarantees that the loop advances.
        if (start != at || !end || *end <= at || *end > partial.receivedBytes || fields[2].isEmpty() || (fields[3] != "0" && fields[3] != "1"))
            return std::nullopt;
        parts.append({at, *end, QString::fromLatin1(fields[2]), fields[3] == "1"});
        at = *end;
    }
    return parts;
}

void DeviceLibraryMediaStore::removeProvenParts(qint64 macTrackId) const noexcept
{
    try {
        QFile::remove(provenPartsURL(macTrackId));
    } catch (...) {
    }
}

void DeviceLibraryMediaStore::removeAudio(qint64 macTrackId, DeviceLibraryAudioInventory& inventory) const
{
    const QString folder = audioDirectoryURL();
    if (!QFileInfo(folder).isDir())
        failOn(QStringLiteral("list"), folder, QStringLiteral("the folder does not exist."));
    // Partial files go first: if one of them cannot be deleted, the exception leaves both the
    // finished audio and the inventory as they were.
    removePartialAudio(macTrackId);
    QList<DeviceLibraryAudioInventory::Entry> entries = inventory.take(macTrackId);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString path = folder + u'/' + entries[i].name;
        const bool removed = entries[i].isFolder ? QDir(path).removeRecursively() : QFile::remove(path);
        // Gone already is as good as removed; one that stays is still the track's.
        if (!removed && (QFileInfo::exists(path) || QFileInfo(path).isSymLink())) {
            // What was not deleted returns to the inventory, so its totals still match the folder
            // when the error is thrown.
            for (qsizetype j = i; j < entries.size(); ++j)
                inventory.add(macTrackId, entries[j]);
            failOn(QStringLiteral("delete"), path, QStringLiteral("the file could not be removed."));
        }
    }
}

void DeviceLibraryMediaStore::removeAllAudio() const
{
    for (const QString& folder : {audioDirectoryURL(), partialDirectoryURL()}) {
        const QFileInfo info(folder);
        // A missing folder is skipped, but a dangling link in its place is not: it goes on to the
        // next check and throws.
        if (!info.exists() && !info.isSymLink())
            continue;
        if (!info.isDir())
            failOn(QStringLiteral("list"), folder, QStringLiteral("it is not a folder."));
        for (const QFileInfo& entry : listing(folder)) {
            const QString path = entry.absoluteFilePath();
            // A link to a folder is removed as a link; going through it would empty a folder
            // outside the store.
            const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
            if (!removed)
                failOn(QStringLiteral("delete"), path, QStringLiteral("the item could not be removed."));
        }
    }
}

bool DeviceLibraryMediaStore::isManagedAudioPath(const QString& path) const
{
    // The path is made absolute and ".." is resolved before comparing, so "audio/../x.mp3" does
    // not pass. The closing slash keeps a sibling such as "audio-old" out. The root is compared as
    // it was given, so it has to be absolute for a match.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(audioDirectoryURL() + u'/');
}

qint64 DeviceLibraryMediaStore::usedAudioBytes() const
{
    return inventory().usedBytes();
}

int DeviceLibraryMediaStore::audioFileCount() const
{
    return inventory().fileCount();
}

DeviceLibraryStorageReport DeviceLibraryMediaStore::storageReport() const
{
    return storageReport(inventory());
}

DeviceLibraryStorageReport DeviceLibraryMediaStore::storageReport(const DeviceLibraryAudioInventory& inventory) const
{
    const qint64 free = DeviceLibraryStoragePolicy::volumeFreeBytes(m_root).value_or(0);
    return DeviceLibraryStorageReport(free, inventory.usedBytes());
}

DeviceLibraryAudioInventory DeviceLibraryMediaStore::inventory() const
{
    DeviceLibraryAudioInventory inventory;
    inventory.m_folder = audioDirectoryURL();
    for (const QFileInfo& entry : listing(inventory.m_folder)) {
        const bool link = entry.isSymLink();
        // isDir and isFile follow links, so links are excluded from both flags: a linked folder is
        // deleted as a link, and a linked file does not count towards the used bytes.
        DeviceLibraryAudioInventory::Entry item{entry.fileName(), entry.isDir() && !link, entry.isFile() && !link, entry.exists(), 0};
        // A linked file still gets the size of its target, so sizeOf can answer for it although
        // the total leaves it out.
        if (item.exists && !entry.isDir())
            item.size = entry.size();
        inventory.add(ownerOf(item.name), item);
    }
    return inventory;
}

std::optional<qint64> DeviceLibraryMediaStore::macTrackIdFromManagedAudioPath(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Cuts at the last dot, where ownerOf cuts at the first, and makes no check that the number
    // prints back the same. "4211.m4a" gives 4211; "4211.tar.gz" gives none, because its stem is
    // "4211.tar".
    const qsizetype dot = name.lastIndexOf(u'.');
    return Text::decimalInt64(dot < 0 ? QStringView(name) : QStringView(name).first(dot));
}

void DeviceLibraryAudioInventory::add(std::optional<qint64> owner, Entry entry)
{
    // The totals are updated before the entry is moved into the list, and take() subtracts by the
    // same flag, so adding and taking cancel out.
    if (entry.counts) {
        m_usedBytes += entry.size;
        ++m_fileCount;
    }
    // A name no track owns is only counted: no id takes it.
    if (owner)
        m_owned[*owner].append(std::move(entry));
}

QList<DeviceLibraryAudioInventory::Entry> DeviceLibraryAudioInventory::take(qint64 owner)
{
    // An id without entries gives an empty list and changes no total. The caller now holds the
    // only record of these files and has to add back those it does not delete.
    QList<Entry> entries = m_owned.take(owner);
    for (const Entry& entry : entries)
        if (entry.counts) {
            m_usedBytes -= entry.size;
            --m_fileCount;
        }
    return entries;
}

std::optional<QString> DeviceLibraryAudioInventory::fileOf(qint64 macTrackId) const
{
    const auto found = m_owned.constFind(macTrackId);
    if (found != m_owned.cend())
        for (const Entry& entry : *found)
            if (entry.exists)
                return QDir::cleanPath(m_folder + u'/' + entry.name);
    return std::nullopt;
}

QHash<qint64, QString> DeviceLibraryAudioInventory::files() const
{
    QHash<qint64, QString> files;
    for (auto owned = m_owned.cbegin(); owned != m_owned.cend(); ++owned)
        if (const std::optional<QString> file = fileOf(owned.key()))
            files.insert(owned.key(), *file);
    return files;
}

qint64 DeviceLibraryAudioInventory::bytesOf(qint64 macTrackId) const
{
    qint64 bytes = 0;
    for (const Entry& entry : m_owned.value(macTrackId))
        if (entry.counts)
            bytes += entry.size;
    return bytes;
}

std::optional<qint64> DeviceLibraryAudioInventory::sizeOf(const QString& cleanPath) const
{
    const qsizetype slash = cleanPath.lastIndexOf(u'/');
    // Only direct children of the listed folder can match; the comparison is by text, which is why
    // the path must be clean.
    if (slash < 0 || QStringView(cleanPath).first(slash) != m_folder)
        return std::nullopt;
    const QString name = cleanPath.mid(slash + 1);
    // The owner leads straight to the track's few entries, so the rest of the inventory is not
    // searched. A name no track owns gives none, even if the file was counted in the total.
    const std::optional<qint64> owner = ownerOf(name);
    const auto found = owner ? m_owned.constFind(*owner) : m_owned.cend();
    if (found != m_owned.cend())
        for (const Entry& entry : *found)
            if (entry.exists && entry.name == name)
                return entry.size;
    return std::nullopt;
}

} // namespace kavro
