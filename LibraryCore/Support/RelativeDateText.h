// How long ago (or how far ahead) a moment lies, in the abbreviated units a status line uses: "12
// sec. ago", "5 min. ago", "3 hr. ago", "1 day ago", "2 wk. ago", "4 mo. ago", "1 yr. ago", and "in …"
// for a moment ahead. The count is the whole number of the largest unit that fits. Pure; any thread.
#pragma once

#include <QDateTime>
#include <QString>

namespace kavro::RelativeDateText {

QString abbreviated(const QDateTime& moment, const QDateTime& now);

} // namespace kavro::RelativeDateText
