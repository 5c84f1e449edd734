/*
 * Shows the damaged-library card and drives recovery from it. The card has two faces, chosen by
 * m_outcome: without one it describes the damage and offers recovery, with one it reports the
 * result and lists recreated folders to locate. startRecovery() sets m_running, waits for the
 * model's result and stores either an outcome or a failure text. Those fields and the model's
 * signals all feed refresh(), which sets texts and visibility anew and then places the card;
 * colours are handled apart in refreshTheme().
 */
#include "KavroApp/Shell/LibraryDamagedOverlay.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"
#include "KavroApp/Model/RunOnPool.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kavro {

namespace {

// The card's painted background. It reads the theme tokens at each paint, so a theme change needs
// only an update().
class DamagedCard final : public QWidget {
public:
    DamagedCard(BrowseEnvironment& environment, QWidget* parent) : QWidget(parent), m_environment(environment)
    {
        setObjectName(QStringLiteral("libraryDamagedCard"));
        setFixedWidth(LibraryDamagedOverlay::cardWidth);
    }

protected:
    // Taking the press without ignoring it keeps a click on the card from travelling on to the
    // overlay around it.
    void mousePressEvent(QMouseEvent*) override {}

    void paintEvent(QPaintEvent*) override
    {
        const ThemeTokens& tokens = m_environment.theme().tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(shape, tokens.surface);
        painter.setPen(QPen(withOpacity(tokens.border, 0.55), 1));
        // A 1-wide pen is centred on its path, so the outline is moved in by half: on a card 200
        // high it runs from 0.5 to 199.5 and stays inside the widget. The radius shrinks with it,
        // from 16 to 15.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
    }

private:
    BrowseEnvironment& m_environment;
};

QLabel* wrappingLabel(const QString& name, QWidget* parent, int size, QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    // Paths, damage reasons and error texts are shown literally, even when they contain something
    // that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeAssets::uiFont(size, weight));
    return label;
}

void setTextColor(QWidget* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

QString LibraryDamagedOverlay::damageMessage(const QString& reason)
{
    return tr("Kavro couldn’t read its library database because the file is damaged (%1). Nothing has been changed yet, "
              "and your music files are untouched.")
        .arg(reason);
}

LibraryDamagedOverlay::LibraryDamagedOverlay(BrowseEnvironment& environment, LibraryModel& model, QWidget* parent)
    : CardOverlay(parent), m_environment(environment), m_model(model)
{
    setObjectName(QStringLiteral("libraryDamagedOverlay"));
    // The alpha is 0.48 * 255 = 122.4, cut to 122.
    setScrimColor(QColor(0, 0, 0, int(0.48 * 255)));
    auto* card = new DamagedCard(environment, this);
    m_cardWidget = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* symbol = new QLabel(card);
    symbol->setObjectName(QStringLiteral("headerSymbol"));
    header->addWidget(symbol, 0, Qt::AlignTop);
    m_heading = wrappingLabel(QStringLiteral("libraryDamagedHeading"), card, 15, QFont::Bold);
    header->addWidget(m_heading, 1);
    column->addLayout(header);

    m_message = wrappingLabel(QStringLiteral("libraryDamagedMessage"), card, 13);
    // Lets the user select and copy the damage reason.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_message);
    m_detail = wrappingLabel(QStringLiteral("libraryDamagedDetail"), card, 12);
    column->addWidget(m_detail);

    m_folders = new QWidget(card);
    m_folders->setObjectName(QStringLiteral("libraryRecreatedFolders"));
    auto* folders = new QVBoxLayout(m_folders);
    folders->setContentsMargins(0, 0, 0, 0);
    folders->setSpacing(6);
    m_folders->hide();
    column->addWidget(m_folders);

    m_progress = new QProgressBar(card);
    m_progress->setObjectName(QStringLiteral("libraryDamagedProgress"));
    // Steps of a thousandth, matched by the factor in refresh().
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    column->addWidget(m_progress);
    m_status = wrappingLabel(QStringLiteral("libraryDamagedStatus"), card, 11);
    column->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_recover = new CardActionButton(QStringLiteral("recoverLibrary"), tr("Recover Library"), QStringLiteral("arrow.clockwise"), card);
    m_ok = new CardActionButton(QStringLiteral("libraryDamagedOk"), tr("OK"), QString(), card);
    buttons->addWidget(m_recover);
    buttons->addWidget(m_ok);
    column->addLayout(buttons);

    connect(m_recover, &QAbstractButton::clicked, this, &LibraryDamagedOverlay::startRecovery);
    connect(m_ok, &QAbstractButton::clicked, this, [this] {
        // Cleared before dismissing, so if the overlay is needed again it starts from the damage
        // text and not from the old result.
        m_outcome.reset();
        dismiss();
    });
    connect(&m_model, &LibraryModel::libraryDatabaseRecoveryProgressChanged, this, &LibraryDamagedOverlay::refresh);
    connect(&m_model, &LibraryModel::libraryDamageChanged, this, &LibraryDamagedOverlay::refresh);
    connect(&m_model, &LibraryModel::interruptedRecoveryNoticeChanged, this, &LibraryDamagedOverlay::refresh);
    connect(&m_model, &LibraryModel::lastErrorChanged, this, &LibraryDamagedOverlay::refresh);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, &LibraryDamagedOverlay::refreshTheme);
    setCard(card);
    // refresh() ends by placing the card, so it comes after setCard() and after the buttons have
    // their fonts and insets.
    refreshTheme();
    refresh();
}

void LibraryDamagedOverlay::startRecovery()
{
    // A second start while a recovery is running is ignored.
    if (m_running)
        return;
    // Set before the model is called, so a progress signal sent during that call already shows the
    // bar.
    m_running = true;
    // The recovery can outlast the overlay; the callback checks this pointer before it touches a
    // member.
    const QPointer<LibraryDamagedOverlay> self(this);
    landWhenFinished(m_model.recoverDamagedLibrary(), this, [self](const LibraryDatabaseRecoveryResult& result) {
        if (!self)
            return;
        self->m_running = false;
        // Success is judged by the model no longer reporting damage, not by the result alone.
        // Otherwise the error text is kept and refresh() offers recovery again.
        if (!self->m_model.libraryDamage())
            self->m_outcome = result;
        else
            self->m_failure = result.migrationError;
        self->refresh();
    });
    refresh();
}

void LibraryDamagedOverlay::refresh()
{
    const auto& progress = m_model.libraryDatabaseRecoveryProgress();
    // An outcome takes precedence over whatever damage the model reports, so the result stays up
    // until OK is pressed.
    if (m_outcome) {
        m_heading->setText(tr("Library recovered"));
        m_message->setText(m_outcome->userSummary());
        m_detail->setText(m_outcome->backupPath ? tr("The damaged file was kept as %1.").arg(*m_outcome->backupPath) : QString());
    } else {
        m_heading->setText(tr("Your library database is damaged"));
        m_message->setText(damageMessage(m_model.libraryDamage().value_or(tr("unknown damage"))));
        QString detail = tr("Recover Library keeps the damaged file as a backup beside a new library database and carries over "
                            "every track that can still be read. Re-scan your music folders afterwards to bring back anything "
                            "that was lost.");
        // A recovery that failed says why, next to the offer to try again.
        if (m_failure && !m_failure->isEmpty())
            detail = *m_failure + QStringLiteral("\n\n") + detail;
        else if (const auto& notice = m_model.interruptedRecoveryNotice())
            detail = *notice + QStringLiteral("\n\n") + detail;
        m_detail->setText(detail);
    }
    // A hidden label takes no room in the column, so an empty detail leaves no gap.
    m_detail->setVisible(!m_detail->text().isEmpty());
    refreshFolders();
    m_folders->setVisible(m_outcome && !m_outcome->recreatedFolders.isEmpty());
    m_progress->setVisible(m_running);
    m_status->setVisible(m_running);
    if (m_running) {
        // A fraction of 0.4567 gives 456 of 1000. Before the first progress report the bar stands
        // at 0 with a starting text.
        m_progress->setValue(progress ? int(progress->fractionComplete() * 1000) : 0);
        m_status->setText(progress ? progress->statusLine() : tr("Starting…"));
    }
    // Recover and OK exclude each other: exactly one is offered, depending on the outcome. While a
    // recovery runs, Recover stays visible but disabled.
    m_recover->setVisible(!m_outcome);
    m_recover->setEnabled(!m_running);
    m_ok->setVisible(m_outcome.has_value());
    // Comes last because the texts, rows and progress parts set above change the height the card
    // needs.
    placeCard();
}

QList<QAbstractButton*> LibraryDamagedOverlay::locateButtons() const
{
    QList<QAbstractButton*> buttons;
    // Searches at any depth, since the buttons sit inside the rows and not directly in m_folders.
    for (QAbstractButton* button : m_folders->findChildren<QAbstractButton*>(QStringLiteral("locateRecreatedFolder")))
        buttons.append(button);
    return buttons;
}

// Matches the rows to the outcome's recreated folders, with no outcome counting as an empty list.
void LibraryDamagedOverlay::refreshFolders()
{
    const QList<LibraryRecreatedFolder> made = m_outcome ? m_outcome->recreatedFolders : QList<LibraryRecreatedFolder>();
    const QList<QWidget*> rows = m_folders->findChildren<QWidget*>(QStringLiteral("recreatedFolderRow"), Qt::FindDirectChildrenOnly);
    // refresh() runs on each progress or error signal, so rows are rebuilt only when their number
    // differs. An outcome with 2 folders makes 2 rows; later calls find 2 and 2 and leave them
    // alone, which also keeps a Locate button alive if its click leads to a refresh.
    if (rows.size() == made.size())
        return;
    // Deleted at once, not later, so the old rows have left the layout and the name searches
    // before new ones are added.
    for (QWidget* row : rows)
        delete row;
    const ThemeTokens& tokens = m_environment.theme().tokens();
    for (const LibraryRecreatedFolder& folder : made) {
        auto* row = new QWidget(m_folders);
        row->setObjectName(QStringLiteral("recreatedFolderRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* place = wrappingLabel(QStringLiteral("recreatedFolderPlace"), row, 12);
        // For /music/Jazz this reads “Jazz” at /music/Jazz. Passing both values in one arg() call
        // keeps a percent sequence inside a folder name from being replaced.
        place->setText(tr("“%1” at %2").arg(QFileInfo(folder.path).fileName(), folder.path));
        setTextColor(place, tokens.foreground);
        line->addWidget(place, 1);
        auto* locate = new CardActionButton(QStringLiteral("locateRecreatedFolder"), tr("Locate Folder…"), QString(), row);
        CardActionButton::Look look;
        look.foreground = tokens.foreground;
        look.fill = withOpacity(tokens.border, 0.18);
        look.border = withOpacity(tokens.border, 0.45);
        look.horizontalInset = 12;
        look.font = ThemeAssets::uiFont(12, QFont::Medium);
        locate->setLook(look);
        // The id is captured by value because the folder list is local to this method.
        connect(locate, &QAbstractButton::clicked, this, [this, id = folder.id] { m_model.locateRecreatedLibraryFolder(id); });
        line->addWidget(locate, 0, Qt::AlignVCenter);
        m_folders->layout()->addWidget(row);
    }
}

void LibraryDamagedOverlay::refreshTheme()
{
    const ThemeTokens& tokens = m_environment.theme().tokens();
    setTextColor(m_heading, tokens.foreground);
    setTextColor(m_message, withOpacity(tokens.foreground, 0.9));
    setTextColor(m_detail, tokens.muted);
    setTextColor(m_status, tokens.muted);
    // The symbol is found by the object name given in the constructor and used without a null
    // check, so the two names must stay equal. The pixmap holds its colour and pixel ratio, hence
    // it is made again here.
    m_cardWidget->findChild<QLabel*>(QStringLiteral("headerSymbol"))
        ->setPixmap(ThemeAssets::symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), 18, tokens.accent, devicePixelRatioF()));
    // One look serves both buttons, as they take the same place on the two faces of the card.
    CardActionButton::Look primary;
    primary.foreground = tokens.foreground;
    primary.fill = tokens.accentSelectionBackground;
    primary.border = withOpacity(tokens.border, 0.45);
    primary.horizontalInset = 14;
    primary.font = ThemeAssets::uiFont(12, QFont::DemiBold);
    m_recover->setLook(primary);
    m_ok->setLook(primary);
    // The background has no palette of its own to change; it picks up the new tokens when
    // repainted.
    m_cardWidget->update();
}

} // namespace kavro
