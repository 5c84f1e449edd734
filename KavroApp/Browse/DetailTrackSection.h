// The songs section under a detail page's hero: the summary line and "Shuffle all" over the page's
// track list of one column of regular rows with ratings, the playing track highlighted.
#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "KavroApp/TrackList/TrackListView.h"

class QLabel;
class QWidget;

namespace kavro {
class LibraryModel;
class PlaybackEngine;
class Scheduler;
class ShuffleAllButton;
struct Track;
}

namespace kavro::DetailTrackSection {

struct Parts {
    QWidget* widget = nullptr;
    QLabel* summary = nullptr;
    ShuffleAllButton* shuffle = nullptr;
    TrackListView* list = nullptr;
};

// Object names: sectionName for the section, namePrefix + "TracksSummary" / "ShuffleAll" / "TrackList"
// for its parts. topMargin is the room above the header; 32 stays below the list.
Parts build(QWidget* parent, const QString& sectionName, const QString& namePrefix, int topMargin, LibraryModel& model,
            PlaybackEngine* engine, Scheduler& scheduler, std::function<void()> onShuffle);

// The list's inputs for tracks; the page sets the title display on top.
TrackListView::Inputs inputs(const QList<Track>& tracks, std::function<void(const Track&)> onPlayTrack);

} // namespace kavro::DetailTrackSection
