/*
 * Turns match counts into a row of mood tiles and a row of explore tiles, building both afresh
 * whenever the state or the actions change. Each of those setters stores its value and calls
 * rebuild(), which filters the presets, splits them in two lists and creates the widgets. Colours
 * and width are instead applied to the existing widgets and remembered for the next rebuild.
 * Pointers to the hint, rows or tiles are therefore good only until the next state or action
 * change.
 */
#include "KavroApp/Home/HomeListeningContextSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Home/HomePagedRows.h"

namespace kavro {

// displayOrder sets the order and the filter keeps it. A preset absent from the counts reads as 0
// and is dropped, so an empty map gives an empty list.
QList<ListeningContextPreset> HomeListeningContextSection::availablePresets(
    const ListeningContextPresets::MatchCounts& counts)
{
    QList<ListeningContextPreset> shown;
    for (const ListeningContextPreset& preset : ListeningContextPresets::displayOrder(counts))
        if (counts.value(preset.id, 0) > 0)
            shown.append(preset);
    return shown;
}

// The first rule that fits wins. With 12 tracks lacking genres the genre text shows even if
// analysis is unfinished; with 11 lacking, 3 unfinished and an analysis preset at 0, the second
// text shows. If every analysis preset already matches something, the last text is used.
std::optional<QString> HomeListeningContextSection::listenSectionSubtitle(const State& state)
{
    if (state.tracksMissingGenreCount >= 12)
        return QStringLiteral("%1 tracks lack genre tags \u2014 mood labels improve with metadata.")
            .arg(state.tracksMissingGenreCount);
    if (state.trackAnalysisIncompleteCount >= 1) {
        // Searches the full catalogue because the presets of interest are those with a count of 0,
        // which availablePresets() leaves out.
        for (const ListeningContextPreset& preset : ListeningContextPresets::catalog())
            if (preset.referencesTrackAnalysis() && state.listeningContextMatchCounts.value(preset.id, 0) == 0)
                return QStringLiteral("More moods appear as audio analysis finishes.");
    }
    return QStringLiteral("Shuffle mixes built from your library rules.");
}

HomeListeningContextSection::HomeListeningContextSection(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("homeListeningContextSection"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(24);
    rebuild();
}

void HomeListeningContextSection::setActions(Actions actions)
{
    m_actions = std::move(actions);
    rebuild();
}

void HomeListeningContextSection::setState(State state)
{
    m_state = std::move(state);
    rebuild();
}

void HomeListeningContextSection::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    // There is no hint while the mood row is absent, so the pointer has to be tested.
    if (m_hint) {
        QPalette pal = m_hint->palette();
        pal.setColor(QPalette::WindowText, tokens.muted);
        m_hint->setPalette(pal);
    }
    for (ListeningContextTileView* tile : tiles())
        tile->setTokens(tokens);
}

void HomeListeningContextSection::setHomeContentWidth(double width)
{
    // Stored even when there is no mood row, since rebuild() hands this width to the next one it
    // creates.
    m_homeContentWidth = width;
    if (m_moodRow)
        m_moodRow->setAvailableWidth(width);
}

QList<ListeningContextTileView*> HomeListeningContextSection::tiles() const
{
    // Searches the whole child tree, because the tiles sit several levels down inside the rows.
    return findChildren<ListeningContextTileView*>();
}

ListeningContextTileView::Actions HomeListeningContextSection::tileActions(const ListeningContextPreset& preset) const
{
    // The tile calls through the section's current actions.
    const auto* self = this;
    // An action the section was not given stays empty, so the tile shows it disabled.
    const auto through = [self, preset](std::function<void(const ListeningContextPreset&)> Actions::*member)
        -> ListeningContextTileView::Action {
        // Whether an action is empty is settled when the tile is built, which is why setActions()
        // has to rebuild.
        if (!(self->m_actions.*member))
            return {};
        // Looks the action up again at call time: a replaced tile lives on until its deferred
        // delete, and the action may have been cleared by then. The preset is captured by value,
        // so it does not depend on the lists.
        return [self, preset, member] {
            if (self->m_actions.*member)
                (self->m_actions.*member)(preset);
        };
    };
    return {through(&Actions::play), through(&Actions::browse), through(&Actions::save)};
}

void HomeListeningContextSection::rebuild()
{
    while (QLayoutItem* item = m_column->takeAt(0)) {
        // Detached at once so tiles() never lists the old ones; deleted later as a tile's own click
        // may have led here.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt gives up the layout item without deleting it, and deleting the item leaves its
        // widget alone, so the two are freed separately.
        delete item;
    }
    // Cleared before the early return below, as setTokens() and setHomeContentWidth() use these
    // pointers whenever they are not null.
    m_hint = nullptr;
    m_moodRow = nullptr;
    m_exploreRow = nullptr;

    const QList<ListeningContextPreset> available = availablePresets(m_state.listeningContextMatchCounts);
    m_mood = ListeningContextPresets::listenPresets(available);
    m_explore = ListeningContextPresets::explorePresets(available);
    // Nothing to offer: the section takes no space at all.
    setVisible(!available.isEmpty());
    if (available.isEmpty())
        return;

    if (!m_mood.isEmpty()) {
        auto* block = new QWidget(this);
        auto* stack = new QVBoxLayout(block);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(10);
        m_hint = new QLabel(listenSectionSubtitle(m_state).value_or(QString()), block);
        m_hint->setObjectName(QStringLiteral("listeningContextHint"));
        m_hint->setWordWrap(true);
        m_hint->setTextFormat(Qt::PlainText);
        stack->addWidget(m_hint);
        // The row asks for tiles by index, so its factory holds its own copy of the list. The ids
        // set below come from the same copy, which keeps index, id and preset in step.
        const QList<ListeningContextPreset> mood = m_mood;
        m_moodRow = new HomePagedFixedTileRow(
            {moodTileWidth, moodRowHeight, tileSpacing, pagerButtonWidth},
            [this, mood](int index, double, QWidget* parent) -> QWidget* {
                const ListeningContextPreset& preset = mood.at(index);
                auto* tile = new ListeningContextMoodTileView(preset, m_state.listeningContextMatchCounts.value(preset.id, 0),
                                                              moodTileWidth, moodTileWidth, tileActions(preset), m_scheduler);
                tile->setParent(parent);
                return tile;
            },
            MotionPreference::system(), block);
        QStringList ids;
        for (const ListeningContextPreset& preset : mood)
            ids.append(preset.id);
        m_moodRow->setItemIds(ids);
        m_moodRow->setAvailableWidth(m_homeContentWidth);
        stack->addWidget(m_moodRow);
        m_column->addWidget(block);
    }
    if (!m_explore.isEmpty()) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("listeningContextExploreRow"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        auto* row = new QWidget;
        row->setAutoFillBackground(false);
        auto* tilesLayout = new QHBoxLayout(row);
        tilesLayout->setContentsMargins(0, 2, 0, 2);
        tilesLayout->setSpacing(int(tileSpacing));
        for (const ListeningContextPreset& preset : m_explore)
            tilesLayout->addWidget(new ListeningContextExploreTileView(preset, exploreTileWidth, exploreTileWidth,
                                                                       tileActions(preset), m_scheduler, row),
                                   0, Qt::AlignTop);
        // The stretch takes up spare width, so a few tiles stay packed at the start of the row.
        tilesLayout->addStretch(1);
        scroll->setWidget(row);
        // Measured once the tiles are in the layout. Both scroll bars are off, so a height taken
        // too early would cut tiles with no visible sign.
        scroll->setFixedHeight(row->sizeHint().height());
        m_exploreRow = scroll;
        m_column->addWidget(scroll);
    }
    // The new widgets have not been given the current colours, so the remembered tokens are
    // applied to them here.
    setTokens(m_tokens);
}

// rebuild() also changes visibility, so the first preset to match can bring the section on screen
// and cause another request for counts.
void HomeListeningContextSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_actions.reloadCounts)
        m_actions.reloadCounts();
}

} // namespace kavro
