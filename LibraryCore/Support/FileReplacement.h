// Replacing a file's whole content so that readers see the old bytes or the new ones, never a
// mix: written beside it, then renamed over it. No sync to disk: for files that guard against the
// process dying (caches, diagnostics), where an fsync per write would cost more than a frame.
// Any thread; writers of the same path may overlap, and the last rename wins whole.
#pragma once

#include <QByteArray>
#include <QString>

namespace kavro {

// False, with the old file left in place, when the bytes could not be written or moved.
bool replaceFileContents(const QString& path, const QByteArray& bytes);

} // namespace kavro
