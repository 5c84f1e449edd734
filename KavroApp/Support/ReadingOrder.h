// Tab through a page in the order it reads, top to bottom and left to right, whatever order its
// controls were made in (a block made again after the page was built went to the end of Qt's chain,
// so Tab jumped from the foot of the page to its top and back). Main thread.
#pragma once

class QWidget;

namespace kavro::ReadingOrder {

// The Tab stop after (before, when !next) the control from within the page, in reading order: the
// page's children by where they stand (rows top to bottom, then left to right), each one's own
// before the next. Null past the page's last (first) stop.
QWidget* stopBeside(QWidget* page, QWidget* from, bool next);

// The page's first (last, when !first) Tab stop in reading order; null when it has none.
QWidget* edgeStop(QWidget* page, bool first);

} // namespace kavro::ReadingOrder
