// Byte counts as the user reads them: decimal units (1 KB is 1000 bytes) from KB to TB, no fraction
// for KB, one for MB, two for GB and TB, trailing zeros dropped ("512 KB", "4.2 MB", "1.5 GB").
// A count that rounds up into the next unit is written in that unit; zero is "0 KB". The decimal
// separator is always a point. Pure; any thread.
#pragma once

#include <QString>

namespace kavro::ByteCountText {

QString file(qint64 bytes);

} // namespace kavro::ByteCountText
