/*
 * Builds the preset list from a constant table: each row's id selects a resource file, whose text
 * goes into the preset together with the row's display name. The first text read also registers
 * the resources, so callers have nothing to prepare.
 */
#include "Playback/Visualizer/MilkDrop/BundledMilkdropPresets.h"

#include <QFile>

// Resources of a static library are registered only once someone asks; Q_INIT_RESOURCE
// must be called outside any namespace.
static int registerMilkdropPresetResources()
{
    Q_INIT_RESOURCE(MilkdropPresets);
    return 0;
}

namespace kavro::BundledMilkdropPresets {

namespace {

struct Entry {
    const char* id;
    const char* name;
};

// The id doubles as the file stem: aurora-veil is read from aurora-veil.milk, so renaming one side
// alone leaves that preset in the list with empty text.
constexpr Entry kPresets[] = {
    {"aurora-veil", "Aurora Veil"},
    {"pulse-engine", "Pulse Engine"},
    {"neon-orbit", "Neon Orbit"},
    {"deep-zoom", "Deep Zoom"},
    {"bass-flower", "Bass Flower"},
    {"glass-tunnel", "Glass Tunnel"},
    {"ink-storm", "Ink Storm"},
    {"soft-plasma", "Soft Plasma"},
    {"hyperdrive", "Hyperdrive"},
    {"tidal-warp", "Tidal Warp"},
    {"chromatic-heart", "Chromatic Heart"},
    {"afterglow", "Afterglow"},
};

QString resourceText(const QString& id)
{
    // Runs once, on the first call, and must precede the open below, which looks among the
    // registered resources.
    [[maybe_unused]] static const int registered = registerMilkdropPresetResources();
    QFile file(QStringLiteral(":/kavro/MilkdropPresets/%1.milk").arg(id));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QList<MilkdropPreset> all()
{
    QList<MilkdropPreset> presets;
    presets.reserve(std::size(kPresets));
    for (const Entry& entry : kPresets) {
        const QString id = QString::fromLatin1(entry.id);
        presets.append({id, QString::fromUtf8(entry.name), QStringLiteral("Kavro"), resourceText(id), true});
    }
    return presets;
}

} // namespace kavro::BundledMilkdropPresets
