/*
 * Brings up the smart playlist composer in the main window and waits until it has something
 * finished to show. The composer shots return the main window itself. The picker shots go one step
 * further and lay a live picker over a still picture of that window, so the composer must have
 * settled before the picture is taken.
 */
#include "ComposerPages.h"

#include <QWidget>

#include "DialogOverWindow.h"
#include "PageSettle.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Playlists/SmartPlaylistFilterPickerView.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/SmartPlaylistComposer/SmartPlaylistComposerView.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroApp/Theme/ThemeController.h"

namespace kavro {

namespace {

// A composer that exists but is hidden counts as absent, so the wait goes on until it is really on
// screen.
SmartPlaylistComposerView* shownComposer(KavroApp& app)
{
    auto* page = app.mainWindow()->findChild<SmartPlaylistComposerView*>();
    return page && page->isVisible() ? page : nullptr;
}

// The picker as the window shows it over the composer.
QWidget* pickerOverWindow(KavroApp& app, std::optional<SmartPlaylistFilterCategory> category)
{
    // The page is kept and deleted here on the next call, so callers must not delete it.
    static QWidget* page = nullptr;
    delete page;
    const shots::DialogOverWindow shot = shots::dialogOverWindow(*app.mainWindow(), QStringLiteral("Add Filter"), 840, 640, 90);
    page = shot.page;
    auto* picker = new SmartPlaylistFilterPickerView(SmartPlaylistFilterPickerView::Mode::add(category),
                                                     SmartPlaylistComposerFacts::topGenreNames(app.library().genres()), {},
                                                     app.theme().tokens(), MotionPreference::system(), shot.frame);
    // Makes the picker a plain child inside the frame. Changing the flags hides a widget, hence
    // the show() below. For 840x640 the content is 838x638 at (1, 31) in the frame.
    picker->setWindowFlags(Qt::Widget);
    picker->setGeometry(shot.content);
    picker->show();
    shots::settle(400);
    return page;
}

} // namespace

QWidget* showComposer(KavroApp& app, ComposerShot shot)
{
    LibraryModel& model = app.library();
    model.closeDrill();
    model.selectSection(LibraryNavigation::Section::playlists, true);
    QCoreApplication::processEvents();
    SmartPlaylistRules rules;
    if (shot == ComposerShot::preview) {
        rules.rules = {SmartPlaylistRule{QUuid::createUuid(), SmartPlaylistRuleField::genre, SmartPlaylistRuleOperator::contains,
                                         SmartPlaylistRuleValue::string(QStringLiteral("Electronic"))},
                       makeRule(PlayCountChoice::neverPlayed)};
    }
    model.openSmartPlaylistComposer(QStringLiteral("Late Night Electronic"), rules, true, std::nullopt);
    shots::settleWhen([&] {
        SmartPlaylistComposerView* page = shownComposer(app);
        if (!page || model.smartPlaylistPreviewRefreshing())
            return false;
        // The model can be done before the table has its rows, so the preview waits until both
        // counts agree; no matches, 0 and 0, also pass.
        return shot != ComposerShot::preview
            || page->previewTrackList()->table().rows().rowCount() == model.smartPlaylistPreviewTracks().size();
    }, 8000, 600);
    if (shot == ComposerShot::picker || shot == ComposerShot::pickerTempo)
        return pickerOverWindow(app, shot == ComposerShot::pickerTempo ? std::optional(SmartPlaylistFilterCategory::tempo)
                                                                       : std::nullopt);
    return app.mainWindow();
}

} // namespace kavro
