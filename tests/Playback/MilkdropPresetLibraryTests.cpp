/*
 * Runs the preset library against temporary folders and checks what it lists, how it names entries
 * and what it does to the disk. The catalogue is the built-in presets followed by the user's
 * files, read from the folder as a snapshot that changes on a rescan or an import. Importing
 * checks the chosen file before anything is written, so a refused file leaves neither a folder nor
 * a catalogue entry behind. Ids of user presets are derived from lower-cased file names, which is
 * why free names are sought without regard to case.
 */
#include "Playback/Visualizer/MilkDrop/MilkdropCompileError.h"
#include "Playback/Visualizer/MilkDrop/MilkdropPresetLibrary.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavro;

namespace {

// Also the index of the first user preset, because the built-ins come first. It has to change
// together with the bundled list.
constexpr qsizetype kBuiltInPresetCount = 12;

// A failed ASSERT leaves only this helper, and the calling test carries on without the file.
// ASSERT also requires the function to return void.
void writeMilkFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QStringList userPresetNames(const QList<MilkdropPreset>& presets)
{
    QStringList result;
    for (qsizetype i = kBuiltInPresetCount; i < presets.size(); ++i)
        result << presets[i].name;
    return result;
}

// Hidden entries are included so that leftovers of a copy would be noticed. The sort respects
// case, which puts "Deep Blue 2.milk" before "deep blue.milk", and a space sorts before a dot,
// which puts "Glow 2.milk" before "Glow.milk".
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(MilkdropPresetLibrary, ListsTheBuiltInsThenUserFilesInNaturalOrder)
{
    QTemporaryDir root;
    const QString folder = root.filePath("Presets");
    // A folder whose name ends in .milk must not be taken for a preset.
    ASSERT_TRUE(QDir().mkpath(folder + "/dir.milk"));
    for (const char* name : {"Track 10.milk", "Track 9.milk", "B.milk", "a.milk", "Glow.MILK", "notes.txt", ".hidden.milk"})
        writeMilkFile(folder + "/" + name, QByteArray("zoom=1.1 // ") + name);
    writeMilkFile(folder + "/empty.milk", "");
    // The bytes FF and FE cannot occur in UTF-8. This file, the empty one, the hidden one, the
    // text file and the folder are all left out, so five of the entries remain.
    writeMilkFile(folder + "/latin1.milk", "zoom=1\n\xff\xfe");

    MilkdropPresetLibrary library(folder);
    const QList<MilkdropPreset>& presets = library.presets();
    ASSERT_EQ(presets.size(), kBuiltInPresetCount + 5);
    EXPECT_EQ(presets.first().id, "aurora-veil");
    // Natural order compares digit runs as numbers, so 9 comes before 10, and it ignores case, so
    // "B" sits between "a" and "Glow".
    EXPECT_EQ(userPresetNames(presets), (QStringList{"a", "B", "Glow", "Track 9", "Track 10"}));

    EXPECT_EQ(library.preset("user:glow.milk"),
              (MilkdropPreset{"user:glow.milk", "Glow", "Imported", "zoom=1.1 // Glow.MILK", false}));
    EXPECT_EQ(library.index("user:track 10.milk"), kBuiltInPresetCount + 4);
    // Ids are compared exactly. A caller has to use the lower-cased form, although the file on
    // disk is Glow.MILK.
    EXPECT_EQ(library.preset("USER:GLOW.MILK"), std::nullopt);
    EXPECT_EQ(library.index("user:notes.txt"), std::nullopt);
    EXPECT_EQ(library.index("deep-zoom"), 3);

    // Between rescans the catalogue does not follow the folder.
    writeMilkFile(folder + "/Track 1.milk", "zoom=2");
    EXPECT_EQ(library.presets().size(), kBuiltInPresetCount + 5);
    library.refreshUserPresets();
    EXPECT_EQ(userPresetNames(library.presets()), (QStringList{"a", "B", "Glow", "Track 1", "Track 9", "Track 10"}));
}

TEST(MilkdropPresetLibrary, AMissingFolderGivesTheBuiltInsAloneAndIsNotCreated)
{
    QTemporaryDir root;
    // Two levels are missing here, so ensuring the folder has to create the parent as well.
    const QString folder = root.filePath("Kavro/Visualizer Presets");
    MilkdropPresetLibrary library(folder);
    EXPECT_EQ(library.presets().size(), kBuiltInPresetCount);
    EXPECT_EQ(library.userPresetsFolder(), folder);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(library.ensureUserPresetsFolder(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());

    EXPECT_EQ(MilkdropPresetLibrary::defaultUserDirectory(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Kavro/Visualizer Presets");
}

TEST(MilkdropPresetLibrary, ImportsUnderAFreeNameAndListsTheCopy)
{
    QTemporaryDir root;
    const QString folder = root.filePath("Presets");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeMilkFile(folder + "/Glow.milk", "zoom=1");
    writeMilkFile(folder + "/Glow 2.milk", "zoom=2");
    writeMilkFile(folder + "/deep blue.milk", "zoom=4");
    ASSERT_TRUE(QDir().mkpath(root.filePath("chosen")));
    writeMilkFile(root.filePath("chosen/Glow.milk"), "per_frame_1=zoom = 1 + 0.1*bass;");
    writeMilkFile(root.filePath("chosen/Deep Blue.milk"), "zoom=5");

    MilkdropPresetLibrary library(folder);
    const MilkdropPreset glow = library.importMilkFile(root.filePath("chosen/Glow.milk"));
    // Both "Glow" and "Glow 2" are taken. The number goes into the file name, and the id and the
    // shown name follow from it.
    EXPECT_EQ(glow, (MilkdropPreset{"user:glow 3.milk", "Glow 3", "Imported", "per_frame_1=zoom = 1 + 0.1*bass;", false}));
    // The import updates the catalogue itself, so no rescan is needed before the lookup.
    EXPECT_EQ(library.preset(glow.id), glow);

    // A name that differs only in case would share the id of the file already there.
    const MilkdropPreset blue = library.importMilkFile(root.filePath("chosen/Deep Blue.milk"));
    EXPECT_EQ(blue.id, "user:deep blue 2.milk");
    EXPECT_EQ(blue.source, "zoom=5");
    // The copy keeps the capitals of the chosen file, and the files that were there keep their
    // names.
    EXPECT_EQ(folderEntries(folder), (QStringList{"Deep Blue 2.milk", "Glow 2.milk", "Glow 3.milk", "Glow.milk", "deep blue.milk"}));
}

TEST(MilkdropPresetLibrary, AFailedImportLeavesTheFolderUntouched)
{
    using Kind = MilkdropPresetLibraryError::Kind;
    QTemporaryDir root;
    const QString folder = root.filePath("Presets");
    writeMilkFile(root.filePath("broken.milk"), "per_frame_1=zoom = nope(1);");
    writeMilkFile(root.filePath("empty.milk"), "");
    writeMilkFile(root.filePath("Glow.txt"), "zoom=1");
    writeMilkFile(root.filePath("latin1.milk"), "zoom=1 \xe9");

    MilkdropPresetLibrary library(folder);
    // The inner catch looks at the error and throws it again so that EXPECT_THROW still sees it. A
    // bad equation surfaces as the compiler's own error type, not as a library error.
    EXPECT_THROW(
        try { library.importMilkFile(root.filePath("broken.milk")); } catch (const MilkdropCompileError& error) {
            EXPECT_EQ(error, MilkdropCompileError::unknownFunction("nope"));
            throw;
        },
        MilkdropCompileError);

    struct Case {
        const char* file;
        Kind kind;
    };
    // The last byte of latin1.milk starts a UTF-8 sequence that never ends, so that file counts as
    // unreadable, just like the missing one.
    for (const Case& c : {Case{"empty.milk", Kind::emptyPreset}, Case{"Glow.txt", Kind::notAPreset},
                          Case{"latin1.milk", Kind::unreadable}, Case{"missing.milk", Kind::unreadable}}) {
        try {
            library.importMilkFile(root.filePath(c.file));
            ADD_FAILURE() << c.file << " imported";
        } catch (const MilkdropPresetLibraryError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.file;
            EXPECT_TRUE(error.userFacingDescription()->contains(c.file)) << error.userFacingDescription()->toStdString();
        }
    }
    // The folder did not exist at the start, so its absence shows that the checks run before the
    // folder is made.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(library.presets().size(), kBuiltInPresetCount);

    // A folder that cannot be made: the copy reports it.
    writeMilkFile(root.filePath("file"), "x");
    writeMilkFile(root.filePath("Good.milk"), "zoom=1");
    // The parent of this folder is a regular file, so creating it must fail. The chosen preset is
    // valid, which lets the import get past its checks and fail at the copy step.
    MilkdropPresetLibrary blocked(root.filePath("file/Presets"));
    try {
        blocked.importMilkFile(root.filePath("Good.milk"));
        ADD_FAILURE() << "imported into a folder under a file";
    } catch (const MilkdropPresetLibraryError& error) {
        EXPECT_EQ(error.kind(), Kind::copyFailed);
    }
}
