/*
 * Paints ten widget views, five in a light column and five in a dark one, into a single 1280 by
 * 800 picture. Each Column owns the theme, environment and settings its views are built on, and
 * its view method makes a view from settings the caller fills in. The sheet function builds the
 * views first, waits once for their pooled artwork, then grabs and paints them, deletes them and
 * returns a label holding the picture. The columns are static, so what the views point at outlives
 * them.
 */
#include "WidgetAudit.h"
#include "FlowWidgetPages.h"

#include "PageSettle.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/FlowWidget/PlaybackFlowWidgetView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <functional>
#include <QLabel>
#include <QPainter>

using namespace kavro;

namespace {

// One scheme's column: its theme, and the views it photographs, each on settings of its own.
struct Column {
    ColorScheme scheme;
    InMemorySettingsStore themeSettings;
    FixedColorSchemeSource schemeSource;
    // Built from the two members above and handed to the environment below, so this declaration
    // order must stay: members are constructed in the order they are declared.
    ThemeController theme{themeSettings, schemeSource};
    BrowseEnvironment environment;
    FixedMotionPreference motion{true}; // the marquee stands still for the picture
    // Views hold raw pointers to these stores. Each store is allocated on its own, so its address
    // stays the same when the vector grows.
    std::vector<std::unique_ptr<InMemorySettingsStore>> stores;

    Column(KavroApp& app, ColorScheme s)
        : scheme(s), schemeSource(s), environment(app.library(), app.playback(), theme)
    {
    }

    // Returns a view that the caller must delete, backed by a new store so that one shot's
    // settings can't reach another.
    PlaybackFlowWidgetView* view(const std::function<void(SettingsStore&)>& configure)
    {
        stores.push_back(std::make_unique<InMemorySettingsStore>());
        // Filled before the view is constructed, so the view finds its settings already in place.
        configure(*stores.back());
        PlaybackFlowWidgetView::Services services;
        services.settings = stores.back().get();
        services.scheduler = &Scheduler::main();
        services.motion = &motion;
        services.clock = &Clock::system();
        auto* v = new PlaybackFlowWidgetView(environment, PlaybackFlowWidgetAnchor::topCenter, {}, services);
        // Lets show() lay the view out as a visible widget without putting a window on the screen.
        v->setAttribute(Qt::WA_DontShowOnScreen);
        v->show();
        v->finishAnimations();
        return v;
    }
};

} // namespace

QWidget* makeFlowWidgetSheet(KavroApp& app)
{
    // Constructed on the first call and kept, so later calls reuse the same themes and the app
    // passed first.
    static Column light(app, ColorScheme::Light);
    static Column dark(app, ColorScheme::Dark);
    struct Shot {
        PlaybackFlowWidgetView* view;
        QString label;
        // Top left corner of the view, measured from the left edge of its own column; the label is
        // drawn 24 pixels higher.
        QPoint at;
    };
    std::vector<std::pair<Column*, std::vector<Shot>>> columns;
    for (Column* column : {&light, &dark}) {
        std::vector<Shot> shots;
        shots.push_back({column->view([](SettingsStore&) {}), QStringLiteral("Minimal bar"), {40, 104}});
        shots.push_back({column->view([](SettingsStore& s) {
                             s.setString(QStringLiteral("playbackFlowCollapsedStyle"), QStringLiteral("artworkTicker"));
                             s.setDouble(QStringLiteral("playbackFlowCollapsedBarWidth"), 220);
                         }),
                         QStringLiteral("Artwork & scrolling track"), {180, 92}});
        shots.push_back({column->view([](SettingsStore& s) { s.setBool(QStringLiteral("playbackFlowWidgetAlwaysExpanded"), true); }),
                         QStringLiteral("Playback bar"), {40, 190}});
        PlaybackFlowWidgetView* withVolume =
            column->view([](SettingsStore& s) { s.setBool(QStringLiteral("playbackFlowWidgetAlwaysExpanded"), true); });
        // The panel is opened on the finished view, unlike the other variations, which come from
        // settings.
        withVolume->setVolumePopoverShown(true);
        shots.push_back({withVolume, QStringLiteral("Volume panel"), {40, 278}});
        shots.push_back({column->view([](SettingsStore& s) {
                             s.setBool(QStringLiteral("playbackFlowWidgetAlwaysExpanded"), true);
                             s.setString(QStringLiteral("playbackFlowExpandedStyle"), QStringLiteral("card"));
                         }),
                         QStringLiteral("Card"), {40, 366}});
        columns.emplace_back(column, std::move(shots));
    }
    // The artwork and the card's wash come from the artwork pool.
    shots::settle(1500);

    QPixmap canvas(1280, 800);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont title(ThemeAssets::fontFamily);
    title.setPixelSize(16);
    title.setWeight(QFont::DemiBold);
    QFont label(ThemeAssets::fontFamily);
    label.setPixelSize(12);
    int x0 = 0;
    for (auto& [column, shots] : columns) {
        const ThemeTokens& tokens = column->theme.tokens();
        painter.fillRect(QRect(x0, 0, 640, 800), tokens.background);
        painter.setFont(title);
        painter.setPen(tokens.foreground);
        painter.drawText(QRect(x0 + 40, 28, 560, 24), Qt::AlignLeft | Qt::AlignVCenter,
                         column->scheme == ColorScheme::Dark ? QStringLiteral("Dark") : QStringLiteral("Light"));
        painter.setFont(label);
        for (const Shot& shot : shots) {
            painter.setPen(tokens.muted);
            // Adding x0 lets both columns share one set of positions: the card at {40, 366} is
            // drawn at x 40 in the light column and x 680 in the dark one, with its label at y
            // 342.
            painter.drawText(QRect(x0 + shot.at.x(), shot.at.y() - 24, 400, 18), Qt::AlignLeft | Qt::AlignVCenter, shot.label);
            painter.drawPixmap(x0 + shot.at.x(), shot.at.y(), WidgetAudit::auditedGrab(shot.view));
        }
        x0 += 640;
    }
    painter.end();
    // The views are no longer needed once their grabs are on the canvas, and nothing else here
    // deletes them.
    for (auto& [column, shots] : columns)
        for (const Shot& shot : shots)
            delete shot.view;
    auto* page = new QLabel;
    page->setPixmap(canvas);
    page->setWindowTitle(QStringLiteral("Kavro flow widget sheet"));
    return page;
}
