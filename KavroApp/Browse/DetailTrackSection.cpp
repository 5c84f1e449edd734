/*
 * Builds the widgets of a detail page's songs section and prepares the inputs for its track list.
 * The two steps are separate: build creates the widget tree without any tracks, and inputs makes
 * the value that describes what the list shows. The page keeps the returned pointers to fill the
 * parts in later.
 */
#include "KavroApp/Browse/DetailTrackSection.h"

#include <QBoxLayout>
#include <QLabel>

#include "KavroApp/Browse/ShuffleAllButton.h"
#include "KavroTheme/ThemeStyles.h"

namespace kavro::DetailTrackSection {

Parts build(QWidget* parent, const QString& sectionName, const QString& namePrefix, int topMargin, LibraryModel& model,
            PlaybackEngine* engine, Scheduler& scheduler, std::function<void()> onShuffle)
{
    Parts made;
    // The section belongs to parent and the other parts to the section, so the pointers in Parts
    // are borrowed and end with it.
    made.widget = new QWidget(parent);
    made.widget->setObjectName(sectionName);
    auto* layout = new QVBoxLayout(made.widget);
    layout->setContentsMargins(0, topMargin, 0, 32);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout;
    made.summary = new QLabel(made.widget);
    made.summary->setFont(ThemeStyles::font(TextStyle::Subheadline));
    made.summary->setTextInteractionFlags(Qt::NoTextInteraction);
    made.summary->setObjectName(namePrefix + QStringLiteral("TracksSummary"));
    made.shuffle = new ShuffleAllButton(made.widget);
    made.shuffle->setObjectName(namePrefix + QStringLiteral("ShuffleAll"));
    made.shuffle->setFont(ThemeStyles::font(TextStyle::Subheadline, QFont::Medium));
    made.shuffle->setAction(std::move(onShuffle));
    header->addWidget(made.summary);
    // The stretch takes the spare width, which keeps the summary and the button at opposite ends.
    header->addStretch(1);
    header->addWidget(made.shuffle);
    layout->addLayout(header);
    made.list = new TrackListView(model, engine, scheduler, made.widget);
    made.list->setObjectName(namePrefix + QStringLiteral("TrackList"));
    layout->addWidget(made.list);
    return made;
}

TrackListView::Inputs inputs(const QList<Track>& tracks, std::function<void(const Track&)> onPlayTrack)
{
    // Fields not set here keep the defaults of Inputs.
    TrackListView::Inputs made;
    made.tracks = tracks;
    made.columnCount = 1;
    made.highlightsCurrentTrack = true;
    made.rowDensity = TrackRowDensity::regular;
    made.chromeStyle = TrackRowChromeStyle::standard;
    made.showRatingControls = true;
    made.useLazyStack = false;
    // Moved last into the result; the callback is the only per-page behaviour passed in here.
    made.onPlayTrack = std::move(onPlayTrack);
    return made;
}

} // namespace kavro::DetailTrackSection
