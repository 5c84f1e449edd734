// How far the tiles of one browse surface load artwork: the load mode, the sharpen token (raised
// when a burst of work that held tiles back has ended, so they try for full quality again) and the
// pool priority of their loads. A surface owns one environment and hands it to its tiles; the
// process-wide switch KAVRO_NO_BROWSE_ARTWORK=1 turns all browse artwork off. Main thread only.
#pragma once

#include "LibraryCore/Support/Observable.h"

#include <QByteArray>
#include <QObject>

namespace kavro {

enum class BrowseArtworkLoadMode { previewOnly, previewAndFull, disabled };

class BrowseArtworkEnvironment final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Pool priority of the tiles' load work; 0 is the user-initiated default.
    static constexpr int kUserInitiatedPriority = 0;
    // Below the user's own loads: while indexing holds the pool.
    static constexpr int kUtilityPriority = -1;

    KAVRO_OBSERVABLE(BrowseArtworkLoadMode, browseArtworkLoadMode, setBrowseArtworkLoadMode, public,
                     BrowseArtworkLoadMode::previewAndFull)
    KAVRO_OBSERVABLE(quint64, browseArtworkSharpenToken, setBrowseArtworkSharpenToken, public, 0)
    KAVRO_OBSERVABLE(int, browseArtworkTaskPriority, setBrowseArtworkTaskPriority, public, kUserInitiatedPriority)
};

namespace BrowseArtworkPolicy {

// KAVRO_NO_BROWSE_ARTWORK, read at the first call and fixed for the life of the process.
bool isBrowseArtworkDisabled();
// Only the exact value "1" turns browse artwork off.
bool disablesBrowseArtwork(const QByteArray& environmentValue);

} // namespace BrowseArtworkPolicy

} // namespace kavro
