// The dock menu's items as plain data: what the tray menu shows for the engine's state and the
// browse surface's offer. Pure; any thread.
#pragma once

#include <QList>
#include <QString>

namespace kavro {

struct DockMenuItem {
    enum class Action { none, togglePlayPause, advanceToNext, skipToPrevious, browsePlay, browseShuffle };
    QString title;
    Action action = Action::none;
    bool enabled = false;
    bool isSeparator = false;
    friend bool operator==(const DockMenuItem&, const DockMenuItem&) = default;
};

struct DockMenuInput {
    bool hasCurrentTrack = false;
    bool isPlaying = false;
    bool browseOffered = false; // a browse surface offers play and shuffle
    bool browseCanPlay = false;
    QString browsePlayTitle = QStringLiteral("Play");
    QString browseShuffleTitle = QStringLiteral("Shuffle All");
};

namespace DockMenuModel {

QList<DockMenuItem> items(const DockMenuInput& input);

} // namespace DockMenuModel

} // namespace kavro
