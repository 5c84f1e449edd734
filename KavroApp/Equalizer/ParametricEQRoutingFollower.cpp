/*
 * Keeps one signal connection per engine, made when the count of shown views leaves zero and cut
 * when it returns there.
 */
#include "KavroApp/Equalizer/ParametricEQRoutingFollower.h"

#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/Equalizer/ParametricEQState.h"

#include <QHash>

namespace kavro::ParametricEQRoutingFollower {

namespace {
struct Follow {
    int views = 0;
    QMetaObject::Connection connection;
};

QHash<PlaybackEngine*, Follow>& follows()
{
    static QHash<PlaybackEngine*, Follow> table;
    return table;
}
} // namespace

void viewShown(PlaybackEngine& engine)
{
    engine.syncParametricEQToGraph();
    Follow& follow = follows()[&engine];
    // With two views, the first finds 0 and connects, while the second finds 1 and only counts.
    if (follow.views++ == 0)
        follow.connection = QObject::connect(&engine.parametricEQ(), &ParametricEQState::isEnabledChanged, &engine,
                                             [&engine] { engine.refreshParametricEQRouting(); });
}

void viewHidden(PlaybackEngine& engine)
{
    const auto it = follows().find(&engine);
    if (it == follows().end())
        return;
    if (--it->views <= 0) {
        QObject::disconnect(it->connection);
        // Dropping the entry lets the next viewShown start again from 0.
        follows().erase(it);
    }
}

} // namespace kavro::ParametricEQRoutingFollower
