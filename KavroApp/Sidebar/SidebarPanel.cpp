#include "KavroApp/Sidebar/SidebarPanel.h"

#include "KavroApp/Theme/ThemeController.h"

#include <QPainter>

namespace kavro {

SidebarPanelColumn::SidebarPanelColumn(ThemeController& theme, QWidget* parent) : QWidget(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("SidebarPanel"));
    setMinimumWidth(200);
    connect(&m_theme, &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
}

void SidebarPanelColumn::setSnapshot(const SidebarPanel& snapshot)
{
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    ++m_applied;
    update();
}

void SidebarPanelColumn::paintEvent(QPaintEvent*)
{
    using Section = LibraryNavigation::Section;
    const ThemeTokens& tokens = m_theme.tokens();
    QPainter painter(this);
    painter.fillRect(rect(), tokens.surface);
    const auto& b = m_snapshot.browse;
    const QList<std::pair<Section, bool>> rows{
        {Section::home, true},           {Section::search, true},      {Section::songs, b.showSongs},
        {Section::albums, true},         {Section::artists, b.showArtists}, {Section::genres, b.showGenres},
        {Section::composers, b.showComposers}, {Section::favourites, b.showFavourites}, {Section::playlists, true},
    };
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    constexpr int rowHeight = 28;
    int y = 52;
    for (const auto& [section, shown] : rows) {
        if (!shown)
            continue;
        const QRect row(10, y, width() - 20, rowHeight);
        if (section == m_snapshot.selectedSection) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.accentSelectionBackground);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.drawRoundedRect(row, 6, 6);
            painter.setPen(tokens.foreground);
        } else {
            painter.setPen(tokens.muted);
        }
        QString name = toText(section);
        name[0] = name[0].toUpper();
        painter.drawText(row.adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, name);
        y += rowHeight + 2;
    }
}

} // namespace kavro
