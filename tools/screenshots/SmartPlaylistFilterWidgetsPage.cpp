/*
 * Builds a free-standing page of the composer's widgets, with no composer behind them: the cards
 * get empty actions, the rules are fixed samples, and each widget is tied to the app's theme so
 * that a light/dark switch reaches it. The page is shown before the last step, which sends one
 * card a hover event and waits for its animation. The function owns the page through a static
 * pointer: the next call deletes it, so callers must neither delete it nor keep it past that call.
 */
#include "SmartPlaylistFilterWidgetsPage.h"

#include "PageSettle.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Playlists/SmartPlaylistCards.h"
#include "KavroApp/Playlists/SmartPlaylistComposerCover.h"
#include "KavroApp/Playlists/SmartPlaylistEditableRulesSummary.h"
#include "KavroApp/Playlists/SmartPlaylistFilterChoices.h"
#include "KavroApp/Playlists/SmartPlaylistRulesSummary.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Theme/ThemeController.h"

#include <QApplication>
#include <QEnterEvent>
#include "StageGround.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace kavro;

QWidget* makeSmartPlaylistFilterWidgetsPage(KavroApp& app)
{
    static QWidget* page = nullptr;
    // On the first call the pointer is null and the delete does nothing.
    delete page;
    page = new QWidget;
    page->setWindowTitle(QStringLiteral("Kavro smart playlist filter widgets"));
    shots::followGround(page, app.theme(), &ThemeTokens::background);
    page->resize(1280, 800);
    MotionPreference& motion = MotionPreference::system();

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    auto* top = new QHBoxLayout;
    top->setSpacing(20);
    auto* cover = new SmartPlaylistComposerCover(page);
    shots::followTokens(cover, app.theme());
    top->addWidget(cover, 0, Qt::AlignTop);
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    // The width left for the cards: the page's 1280, less its two side margins of 24, the gap of
    // 20 and the cover. A cover 300 wide would leave 912. These numbers repeat the page size,
    // margins and top spacing set above and have to change with them.
    const int columns = filterPickerColumns(1280 - 48 - 20 - cover->sizeHint().width());
    // Kept in category order so that the hover step at the end can reach the second card.
    QList<SmartPlaylistDecisionCard*> decisionCards;
    const auto& categories = allSmartPlaylistFilterCategories();
    for (qsizetype i = 0; i < categories.size(); ++i) {
        auto* card = new SmartPlaylistDecisionCard(title(categories[i]), subtitle(categories[i]), symbol(categories[i]),
                                                   [] {}, motion, page);
        shots::followTokens(card, app.theme());
        // Fills the grid row by row: with three columns, the card at index 4 goes to row 1, column
        // 1.
        grid->addWidget(card, int(i / columns), int(i % columns));
        decisionCards.append(card);
    }
    top->addLayout(grid, 1);
    column->addLayout(top);

    auto* tempo = new QHBoxLayout;
    tempo->setSpacing(12);
    for (TempoChoice choice : allTempoChoices()) {
        // The choice is turned into plain title, subtitle and symbol, since the card knows nothing
        // of tempo. Only the groovy card is created as selected.
        const SmartPlaylistChoiceCard c = choiceCard(choice);
        auto* card = new SmartPlaylistSelectableCard(c.title, c.subtitle, c.symbol, choice == TempoChoice::groovy, [] {},
                                                     motion, page);
        shots::followTokens(card, app.theme());
        tempo->addWidget(card);
    }
    column->addLayout(tempo);

    SmartPlaylistRules rules;
    // Six rules that between them carry text, whole-number and yes/no values, two of them built
    // from the composer's own preset choices. Both summaries below are fed from this one set, so
    // they can be compared.
    rules.rules = {makeRule(TempoChoice::groovy),
                   SmartPlaylistRule{QUuid::createUuid(), SmartPlaylistRuleField::genre, SmartPlaylistRuleOperator::contains,
                                     SmartPlaylistRuleValue::string(QStringLiteral("Rock"))},
                   SmartPlaylistRule{QUuid::createUuid(), SmartPlaylistRuleField::rating, SmartPlaylistRuleOperator::gte,
                                     SmartPlaylistRuleValue::integer(4)},
                   makeRule(RecentPlayChoice::notRecently),
                   SmartPlaylistRule{QUuid::createUuid(), SmartPlaylistRuleField::composer,
                                     SmartPlaylistRuleOperator::contains, SmartPlaylistRuleValue::string(QStringLiteral("Bach"))},
                   SmartPlaylistRule{QUuid::createUuid(), SmartPlaylistRuleField::isFavourite,
                                     SmartPlaylistRuleOperator::equals, SmartPlaylistRuleValue::boolean(true)}};
    auto* active = new SmartPlaylistEditableRulesSummary(rules.rules, true, {}, {}, page);
    shots::followTokens(active, app.theme());
    column->addWidget(active);
    auto* chips = new SmartPlaylistRulesSummary(rules, page);
    shots::followTokens(chips, app.theme());
    column->addWidget(chips);
    // Takes up the spare height at the bottom, so the rows above are not stretched apart to fill
    // the 800 pixels.
    column->addStretch();

    page->show();
    // The second card shows its hover look.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), decisionCards[1]->mapToGlobal(QPointF(10, 10)));
    // Delivers the event straight to the card, which reacts as if entered while the real pointer
    // stays where it is. sendEvent returns after the event is handled, so the event can live on
    // the stack.
    QApplication::sendEvent(decisionCards[1], &enter);
    // The hover look fades in, so the shot waits for the progress to reach its full 1.0.
    shots::settleWhen([&] { return decisionCards[1]->hoverProgress() >= 1.0; }, 3000, 200);
    return page;
}
