// Process-wide flag raised while a browse grid's content scrolls: artwork tiles hold back full
// decodes and extraction while it is up and sharpen when it drops. The grids raise it from their
// scroll activity reporter's start and drop it when the reporter goes idle. Main thread only.
#pragma once

#include <QObject>

namespace kavro {

class BrowseGridScrollGateNotifier final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void started();
    void ended();
};

namespace BrowseGridScrollGate {

bool isActive();
BrowseGridScrollGateNotifier& notifier();

// Raise (announcing started) or drop (announcing ended); each does nothing when already so.
void begin();
void end();

void resetForTesting();

} // namespace BrowseGridScrollGate

} // namespace kavro
