// Which year section of a year-sorted album grid counts as focused while the user scrolls, and how
// the focus follows a change of the year index entries. Header tops are content offsets; the rule is
// applied to their position in the viewport (content Y minus the scroll offset), so the focus follows
// the scroll. Pure; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

namespace kavro::AlbumGridYearFocus {

// The focus line: the last header whose top lies at most this far below the viewport's top wins.
inline constexpr double kFocusLineY = 72;

struct HeaderTop {
    QString sectionId;
    double contentY = 0; // offset of the header's top from the top of the content
};

// The section to focus for these headers at this scroll offset; none when no header reported.
// Without a header at or above the line, the one closest to the viewport's top (the first on a tie).
std::optional<QString> focusedSection(const QList<HeaderTop>& headers, double scrollOffset);

struct Context {
    bool usesYearSections = false;
    qsizetype sectionCount = 0;
    bool isYearScrubbing = false; // the index bar is being dragged
};

// Updates focused from the scroll; does nothing outside the year layout, with one section or none,
// while scrubbing, or without headers. True when it changed.
bool updateFromScroll(QString& focused, const QList<HeaderTop>& headers, double scrollOffset, const Context& context);

// Keeps focused when an entry has its id; else the first entry's id, or "" without entries.
QString reconciled(const QString& focused, const QStringList& entryIds);

} // namespace kavro::AlbumGridYearFocus
