// What a user reads on a one-line label cut to its width: the text inside the label, the label inside
// the area that shows it, "…" exactly when the whole text does not fit, and the whole text in the
// tooltip and the accessible name.
#pragma once

#include "KavroApp/Support/ElidedLine.h"

#include <gtest/gtest.h>
#include <QFontMetrics>

namespace kavro::test {

inline void expectShownWithin(const ElidedLine& line, const QWidget& area, bool cut)
{
    const QString shown = line.text();
    const QString& full = line.fullText();
    EXPECT_TRUE(line.isVisible());
    EXPECT_LE(line.fontMetrics().horizontalAdvance(shown), line.contentsRect().width()) << shown.toStdString();
    const QRect box(line.mapTo(&area, QPoint()), line.size());
    EXPECT_TRUE(area.rect().contains(box)) << "label at x " << box.x() << "+" << box.width() << " in " << area.width();
    if (cut) {
        const qsizetype mark = shown.indexOf(u'\u2026');
        ASSERT_GE(mark, 0) << shown.toStdString();
        EXPECT_TRUE(full.startsWith(shown.left(mark)) && full.endsWith(shown.mid(mark + 1))) << shown.toStdString();
        EXPECT_LT(shown.size(), full.size());
    } else {
        EXPECT_EQ(shown, full);
    }
    EXPECT_EQ(line.toolTip(), full);
    EXPECT_EQ(line.accessibleName(), full);
}

} // namespace kavro::test
