#include "ComposerPages.h"

#include <QFrame>
#include <QLabel>
#include <QWidget>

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

SmartPlaylistComposerView* shownComposer(KavroApp& app)
{
    auto* page = app.mainWindow()->findChild<SmartPlaylistComposerView*>();
    return page && page->isVisible() ? page : nullptr;
}

// The picker as the window shows it, over the dimmed window with a plain title bar where the
// window manager would draw its own.
QWidget* pickerOverWindow(KavroApp& app, std::optional<SmartPlaylistFilterCategory> category)
{
    static QWidget* page = nullptr;
    delete page;
    const QPixmap backdrop = app.mainWindow()->grab().scaled(1280, 800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    page = new QWidget;
    page->setFixedSize(1280, 800);
    auto* background = new QLabel(page);
    background->setPixmap(backdrop);
    background->setGeometry(0, 0, 1280, 800);
    auto* scrim = new QWidget(page);
    scrim->setAttribute(Qt::WA_StyledBackground);
    scrim->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 90);"));
    scrim->setGeometry(0, 0, 1280, 800);

    constexpr int width = 840, height = 640, titleHeight = 30;
    auto* frame = new QFrame(page);
    frame->setObjectName(QStringLiteral("windowFrame"));
    frame->setStyleSheet(QStringLiteral("#windowFrame { border: 1px solid rgba(0, 0, 0, 90); }"));
    frame->setGeometry((1280 - width) / 2, (800 - height - titleHeight) / 2, width, height + titleHeight);
    auto* title = new QLabel(QStringLiteral("Add Filter"), frame);
    title->setAlignment(Qt::AlignCenter);
    title->setAutoFillBackground(true);
    title->setBackgroundRole(QPalette::Button);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setGeometry(1, 1, width - 2, titleHeight);
    auto* picker = new SmartPlaylistFilterPickerView(SmartPlaylistFilterPickerView::Mode::add(category),
                                                     SmartPlaylistComposerFacts::topGenreNames(app.library().genres()), {},
                                                     app.theme().tokens(), MotionPreference::system(), frame);
    picker->setWindowFlags(Qt::Widget);
    picker->setGeometry(1, titleHeight + 1, width - 2, height - 2);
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
        return shot != ComposerShot::preview
            || page->previewTrackList()->table().rows().rowCount() == model.smartPlaylistPreviewTracks().size();
    }, 8000, 600);
    if (shot == ComposerShot::picker || shot == ComposerShot::pickerTempo)
        return pickerOverWindow(app, shot == ComposerShot::pickerTempo ? std::optional(SmartPlaylistFilterCategory::tempo)
                                                                       : std::nullopt);
    return app.mainWindow();
}

} // namespace kavro
