/*
 * Places one child title row by hand between fixed top and bottom margins and variable side
 * paddings. The constructor translates its inputs once into the row's own inputs; later subtitle,
 * playback and theme changes go straight to the row, while a padding change reruns the placement.
 * Measuring and placing share rowWidth, so the reported height belongs to the width the row really
 * gets.
 */
#include "KavroApp/AlbumGrid/AlbumGridContentTitleHeader.h"

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

BrowseHeadlineTitleRow::Inputs rowInputs(const AlbumGridContentTitleHeader::Inputs& inputs, LibraryModel& model,
                                         PlaybackEngine* playback)
{
    BrowseHeadlineTitleRow::Inputs row;
    row.title = inputs.title;
    row.titleSize = AlbumGridContentTitleHeader::kTitleSize;
    row.subtitle = inputs.subtitle.value_or(QString());
    row.onPlay = inputs.onPlay;
    row.onShuffle = inputs.onShuffle;
    row.playbackEnabled = inputs.playbackEnabled;
    row.menuAccessibilityLabel = QStringLiteral("More actions for ") + inputs.title;
    row.showsMenu = inputs.menuSubject.has_value();
    // The menu closure holds its own copy of the subject but a reference to the model and a bare
    // engine pointer, so both must outlive the row.
    if (row.showsMenu)
        row.menuContent = [&model, playback, subject = inputs.menuSubject] {
            return BrowseHeadlineMenuContent::items(model, playback, subject);
        };
    return row;
}

} // namespace

AlbumGridContentTitleHeader::AlbumGridContentTitleHeader(Inputs inputs, LibraryModel& model, PlaybackEngine* playback,
                                                         MotionPreference& motion, QWidget* parent)
    : QWidget(parent)
    , m_row(new BrowseHeadlineTitleRow(rowInputs(inputs, model, playback), motion, this))
    , m_leading(inputs.leadingPadding)
    , m_trailing(inputs.trailingPadding)
{
    setObjectName(QStringLiteral("albumGridContentTitleHeader"));
}

void AlbumGridContentTitleHeader::setSubtitle(const std::optional<QString>& subtitle)
{
    m_row->setSubtitle(subtitle.value_or(QString()));
}

void AlbumGridContentTitleHeader::setPlaybackEnabled(bool enabled)
{
    m_row->setPlaybackEnabled(enabled);
}

void AlbumGridContentTitleHeader::setPaddings(double leading, double trailing)
{
    if (leading == m_leading && trailing == m_trailing)
        return;
    m_leading = leading;
    m_trailing = trailing;
    updateGeometry();
    // updateGeometry only tells the parent layout to ask again; if the size stays the same, no
    // resize event follows, so one is made here to move the row.
    QResizeEvent event(size(), size());
    resizeEvent(&event);
}

void AlbumGridContentTitleHeader::setTokens(const ThemeTokens& tokens)
{
    m_row->setTokens(tokens);
}

int AlbumGridContentTitleHeader::rowWidth(int width) const
{
    // With paddings 20.4 and 20.6, a width of 800 leaves 800 - 20 - 21 = 759. The floor of 1
    // covers paddings wider than the header.
    return std::max(1, width - int(std::round(m_leading)) - int(std::round(m_trailing)));
}

int AlbumGridContentTitleHeader::heightForWidth(int width) const
{
    return kTopPadding + m_row->heightForWidth(rowWidth(width)) + kBottomPadding;
}

void AlbumGridContentTitleHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int width = rowWidth(this->width());
    m_row->setGeometry(int(std::round(m_leading)), kTopPadding, width, m_row->heightForWidth(width));
}

} // namespace kavro
