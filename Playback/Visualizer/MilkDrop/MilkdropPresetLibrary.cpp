/*
 * Keeps one list of presets, the built-in ones followed by those read from a user folder, and
 * imports new files into that folder. A refresh rebuilds the whole list from disk, and lookups
 * search it by id. An import checks the source file, copies it under a free name, refreshes, and
 * then finds the new entry by the id derived from the copied file's name, so id making and name
 * choice must agree on ignoring case.
 */
#include "Playback/Visualizer/MilkDrop/MilkdropPresetLibrary.h"

#include <algorithm>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>

#include "LibraryCore/Support/Collation.h"
#include "Playback/Visualizer/MilkDrop/BundledMilkdropPresets.h"
#include "Playback/Visualizer/MilkDrop/MilkdropEquationCompiler.h"
#include "Playback/Visualizer/MilkDrop/MilkdropParser.h"

namespace kavro {

namespace {

const QString kSubPath = QStringLiteral("Kavro/Visualizer Presets");

// Tests the text after the last full stop, so "a.b.MILK" counts.
bool isMilkFile(const QFileInfo& file) { return file.suffix().compare(u"milk", Qt::CaseInsensitive) == 0; }

// The whole file as UTF-8 text; none when it cannot be opened or is not valid UTF-8.
std::optional<QString> readText(const QString& path, QString* reason = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got even when reading fails midway, so only the error state
    // tells a short read from a complete one.
    if (file.error() != QFileDevice::NoError) {
        if (reason)
            *reason = file.errorString();
        return std::nullopt;
    }
    // Stateless: a sequence cut off at the end of the file is an error too, not pending input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        if (reason)
            *reason = QStringLiteral("not UTF-8 text");
        return std::nullopt;
    }
    return text;
}

// Every equation block compiles, with one slot table across the blocks as a runtime compiles them:
// the names a table is seeded with cannot make a block fail, so a fresh table proves the same.
void validate(const QString& source)
{
    // The compiled results are discarded; a block that does not compile leaves this function by
    // exception.
    const MilkdropParsedPreset parsed = MilkdropParser::parse(source);
    MilkdropEquationCompiler compiler;
    compiler.compile(parsed.perFrame);
    compiler.compile(parsed.perPixel);
    for (const MilkdropShapeDef& shape : parsed.shapes)
        compiler.compile(shape.perFrame);
    for (const MilkdropWaveDef& wave : parsed.waves) {
        compiler.compile(wave.perFrame);
        compiler.compile(wave.perPoint);
    }
}

// Listing and importing both build ids here, which is what lets an import find its own file:
// "Neon.MILK" becomes "user:neon.milk".
QString userID(const QString& fileName) { return QStringLiteral("user:") + fileName.toLower(); }

} // namespace

// The base class is initialised before the members, so its message is built from path and reason
// before they are moved from.
MilkdropPresetLibraryError::MilkdropPresetLibraryError(Kind kind, QString path, QString reason)
    : Error(QStringLiteral("%1: %2").arg(path, reason)), m_kind(kind), m_path(std::move(path)),
      m_reason(std::move(reason))
{
}

std::optional<QString> MilkdropPresetLibraryError::userFacingDescription() const
{
    const QString name = QFileInfo(m_path).fileName();
    switch (m_kind) {
    case Kind::unreadable:
        return QStringLiteral("\u201C%1\u201D could not be read (%2).").arg(name, m_reason);
    case Kind::notAPreset:
        return QStringLiteral("\u201C%1\u201D is not a MilkDrop preset: only .milk files can be imported.").arg(name);
    case Kind::emptyPreset:
        return QStringLiteral("\u201C%1\u201D is empty, so there is no preset to import.").arg(name);
    case Kind::copyFailed:
        return QStringLiteral("\u201C%1\u201D could not be copied into the presets folder (%2).").arg(name, m_reason);
    case Kind::notListed:
        return QStringLiteral("\u201C%1\u201D was copied but could not be read back as a preset, so it was removed again.")
            .arg(name);
    }
    return std::nullopt;
}

MilkdropPresetLibrary::MilkdropPresetLibrary(std::optional<QString> userDirectory)
    : m_userDirectory(userDirectory.value_or(defaultUserDirectory()))
{
    refreshUserPresets();
}

QString MilkdropPresetLibrary::defaultUserDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir(base).filePath(kSubPath);
}

std::optional<MilkdropPreset> MilkdropPresetLibrary::preset(const QString& id) const
{
    const std::optional<qsizetype> found = index(id);
    if (!found)
        return std::nullopt;
    return m_presets[*found];
}

// The first match wins, and built-in presets come first in the list. A position holds only until
// the next refresh, whereas an id can be looked up again.
std::optional<qsizetype> MilkdropPresetLibrary::index(const QString& id) const
{
    for (qsizetype i = 0; i < m_presets.size(); ++i) {
        if (m_presets[i].id == id)
            return i;
    }
    return std::nullopt;
}

void MilkdropPresetLibrary::refreshUserPresets()
{
    m_presets = BundledMilkdropPresets::all() + loadUserPresets(m_userDirectory);
}

QString MilkdropPresetLibrary::ensureUserPresetsFolder()
{
    QDir().mkpath(m_userDirectory);
    return m_userDirectory;
}

// Files that cannot be read, are not UTF-8 or are empty are left out without an error, so one bad
// file does not hide the rest. Equations are not compiled here, so a file placed in the folder by
// hand may be listed with a block that fails later.
QList<MilkdropPreset> MilkdropPresetLibrary::loadUserPresets(const QString& folder)
{
    QFileInfoList files;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (isMilkFile(entry))
            files.append(entry);
    }
    // Finder order: case-insensitive, digit runs by value (Track 9 before Track 10).
    const QCollator collator = Collation::localizedCaseInsensitive(true);
    std::stable_sort(files.begin(), files.end(), [&](const QFileInfo& a, const QFileInfo& b) {
        return collator.compare(a.fileName(), b.fileName()) < 0;
    });
    QList<MilkdropPreset> presets;
    for (const QFileInfo& file : files) {
        std::optional<QString> text = readText(file.filePath());
        if (!text || text->isEmpty())
            continue;
        presets.append({userID(file.fileName()), file.completeBaseName(), QStringLiteral("Imported"), std::move(*text),
                        false});
    }
    return presets;
}

// If "Neon.milk" is taken, tries "Neon 2.milk", then "Neon 3.milk", until a name is free.
QString MilkdropPresetLibrary::uniqueDestination(const QString& fileName, const QString& folder)
{
    const QDir dir(folder);
    const QFileInfo name(fileName);
    // Ids are lower-cased names, so a name differing only in case is taken too: otherwise the
    // import would return whichever of the two files is listed first.
    QSet<QString> lowerNames;
    // Hidden and system entries and folders occupy names too, so they are included although the
    // preset list may not show them.
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        lowerNames.insert(entry.toLower());
    auto taken = [&](const QString& path) {
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one, whose name is nevertheless in
        // use.
        return info.exists() || info.isSymLink() || lowerNames.contains(info.fileName().toLower());
    };
    QString candidate = dir.filePath(fileName);
    for (int n = 2; taken(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1 %2.%3").arg(name.completeBaseName()).arg(n).arg(name.suffix()));
    return candidate;
}

MilkdropPreset MilkdropPresetLibrary::importMilkFile(const QString& path)
{
    using Kind = MilkdropPresetLibraryError::Kind;
    QString reason;
    const std::optional<QString> text = readText(path, &reason);
    if (!text)
        throw MilkdropPresetLibraryError(Kind::unreadable, path, reason);
    // Checked before anything is copied: the rescan would skip such a file and leave it behind.
    const QFileInfo source(path);
    if (!isMilkFile(source))
        throw MilkdropPresetLibraryError(Kind::notAPreset, path);
    if (text->isEmpty())
        throw MilkdropPresetLibraryError(Kind::emptyPreset, path);
    // Throws before the folder is touched, so a preset with a broken equation leaves no file
    // behind.
    validate(*text);

    const QString destination = uniqueDestination(source.fileName(), ensureUserPresetsFolder());
    QFile file(path);
    // QFile::copy() never overwrites, so a file that appeared under this name since the check
    // makes the import fail instead of being replaced.
    if (!file.copy(destination))
        throw MilkdropPresetLibraryError(Kind::copyFailed, path, file.errorString());
    refreshUserPresets();
    // Looks up the name of the copy, which differs from the source's when a number was added.
    if (std::optional<MilkdropPreset> imported = preset(userID(QFileInfo(destination).fileName())))
        return *imported;
    // The list has no entry for this file, so removing it needs no further refresh.
    QFile::remove(destination);
    throw MilkdropPresetLibraryError(Kind::notListed, path);
}

} // namespace kavro
