// The play and shuffle actions the active browse surface offers to the dock menu (the tray menu
// here), with the subject they act on. Set by the surface that shows; main thread only.
#pragma once

#include <functional>
#include <QString>

namespace kavro::BrowseDockPlayback {

struct Offer {
    const void* owner = nullptr; // the offering surface; null: nothing offered
    QString subject;
    bool canPlay = false;
    std::function<void()> play;
    std::function<void()> shuffle;
};

const Offer& current();
void setOffer(Offer offer);
void clear();

inline bool hasOwner() { return current().owner != nullptr; }
inline bool canPlay() { return current().canPlay; }
// The title, followed by a blank and the subject in double quotation marks when the subject,
// trimmed, is not empty.
QString titled(const QString& title);

} // namespace kavro::BrowseDockPlayback
