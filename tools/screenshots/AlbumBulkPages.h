// Bulk selection in the albums grid as the screenshot tool photographs it: a rubber band mid-drag
// over the first two rows with the selection bar, and the bulk menu of three selected albums. Each
// returns a picture of the window at that moment and puts the grid back as it was. Main thread.
#pragma once

#include <QWidget>

namespace kavro {

class KavroApp;

QWidget* showAlbumsBulkBar(KavroApp& app);
QWidget* showAlbumsBulkMenu(KavroApp& app);

} // namespace kavro
