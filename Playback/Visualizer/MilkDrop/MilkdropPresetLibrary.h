// The catalogue of MilkDrop presets for the native engine: the built-in presets, then the user's own
// .milk files from a folder (by default GenericDataLocation/Kavro/Visualizer Presets). Lists them,
// finds one by id, rescans the folder and imports a chosen file after checking that its equations
// compile. All file work is synchronous; one thread at a time, no locks.
#pragma once

#include <optional>
#include <QList>
#include <QString>

#include "LibraryCore/Support/Error.h"
#include "Playback/Visualizer/MilkDrop/MilkdropPreset.h"

namespace kavro {

// Why an import failed. A compile error of the preset's equations is thrown as MilkdropCompileError.
class MilkdropPresetLibraryError : public Error {
public:
    enum class Kind {
        unreadable,  // the chosen file could not be read as UTF-8 text
        notAPreset,  // its extension is not .milk
        emptyPreset, // it holds no text
        copyFailed,  // it could not be copied into the presets folder
        notListed,   // the copy was not picked up by the rescan (and was removed again)
    };

    MilkdropPresetLibraryError(Kind kind, QString path, QString reason = {});

    Kind kind() const noexcept { return m_kind; }
    const QString& path() const noexcept { return m_path; }
    std::optional<QString> userFacingDescription() const override;

    friend bool operator==(const MilkdropPresetLibraryError& a, const MilkdropPresetLibraryError& b) noexcept
    {
        return a.m_kind == b.m_kind && a.m_path == b.m_path;
    }

private:
    Kind m_kind;
    QString m_path;
    QString m_reason;
};

class MilkdropPresetLibrary {
public:
    // No folder: defaultUserDirectory(). The folder is not created here.
    explicit MilkdropPresetLibrary(std::optional<QString> userDirectory = std::nullopt);

    // The built-in presets in their order, then the user presets in the folder's natural order.
    const QList<MilkdropPreset>& presets() const noexcept { return m_presets; }
    const QString& userPresetsFolder() const noexcept { return m_userDirectory; }

    // GenericDataLocation/Kavro/Visualizer Presets, or the same under the temporary folder when the
    // platform reports no data location.
    static QString defaultUserDirectory();

    // The first preset with exactly this id (case matters), or none.
    std::optional<MilkdropPreset> preset(const QString& id) const;
    std::optional<qsizetype> index(const QString& id) const;

    void refreshUserPresets();

    // Creates the folder with its parents; a failure is left to the file operation that follows.
    QString ensureUserPresetsFolder();

    // Copies a .milk file into the folder under a free name ("Glow 2.milk" beside "Glow.milk") and
    // returns its catalogue entry. Nothing is copied unless the file reads as non-empty UTF-8 text
    // with the .milk extension and its equations compile. Throws MilkdropPresetLibraryError or
    // MilkdropCompileError.
    MilkdropPreset importMilkFile(const QString& path);

private:
    static QList<MilkdropPreset> loadUserPresets(const QString& folder);
    static QString uniqueDestination(const QString& fileName, const QString& folder);

    QList<MilkdropPreset> m_presets;
    QString m_userDirectory;
};

} // namespace kavro
