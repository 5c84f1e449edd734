/*
 * Builds the label and value rows beside the album cover and turns a click in the format menu into
 * a stored preference. setFields() tears down the old rows and builds new ones whenever its input
 * changes; a menu entry passes the choices held in m_format to AlbumFormatChoice::choose() and
 * then emits formatChosen(). Storing a choice does not change the rows by itself: they follow the
 * next setFields() call.
 */
#include "KavroApp/AlbumDetail/AlbumDetailMetadataFields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "KavroApp/Model/PlaybackFormatPreferences.h"
#include "KavroApp/Support/MenuText.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeStyles.h"

namespace kavro {

namespace {

constexpr int labelColumnWidth = 56;
constexpr int labelValueSpacing = 12;
constexpr int rowSpacing = 6;

// A missing label matches nothing, not even an empty string.
bool sameLabel(const QString& a, const std::optional<QString>& b)
{
    return b && a.compare(*b, Qt::CaseInsensitive) == 0;
}

} // namespace

namespace AlbumFormatChoice {

void choose(PlaybackFormatPreferencesStore& store, const AlbumFormatChoices& choices, const QString& label)
{
    // With "FLAC" as the policy's default, choosing "flac" removes the stored choice instead of
    // pinning the album to that format.
    if (sameLabel(label, choices.policyDefaultLabel))
        store.clearAlbumWideFormat(choices.albumKey, choices.slots);
    else
        store.setAlbumWideFormat(choices.albumKey, choices.slots, label);
}

} // namespace AlbumFormatChoice

AlbumDetailMetadataFields::AlbumDetailMetadataFields(QWidget* parent) : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(rowSpacing);
    m_column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void AlbumDetailMetadataFields::setPreferences(PlaybackFormatPreferencesStore* store)
{
    // Not owned, so it must outlive its use here. Menu entries read it when triggered, so a store
    // set after the menu was built still counts.
    m_store = store;
}

void AlbumDetailMetadataFields::setFields(const AlbumFormatChoices& format, const AlbumDetailMetadata& metadata)
{
    // Equal input leaves the rows, and a menu that may be open, untouched. m_built lets the first
    // call through even if its arguments equal the default members.
    if (m_built && format == m_format && metadata == m_metadata)
        return;
    m_built = true;
    m_format = format;
    m_metadata = metadata;
    // Deferred deletes: a choice from the menu can rebuild the rows while the menu still delivers it.
    const auto drop = [](QWidget* widget) {
        if (widget) {
            // A deferred delete leaves the widget alive until the event loop runs, so it is hidden
            // now to keep it from showing among the new rows.
            widget->hide();
            widget->deleteLater();
        }
    };
    // takeAt() hands the item to the caller, and deleting an item does not delete its widget,
    // hence both drop() and delete. Each row is a nested layout that has to be emptied first.
    // Stretches and layouts have no widget, which drop() accepts as null.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* child = row->takeAt(0)) {
                drop(child->widget());
                delete child;
            }
        }
        drop(item->widget());
        delete item;
    }
    // The menu is a child of this widget and not of the button, so it does not go away with the
    // button's row.
    if (m_menu)
        m_menu->deleteLater();
    // The old button still exists until its deferred delete, so the pointer is cleared by hand;
    // with one format or none it stays null.
    m_menuButton = nullptr;

    // One format leaves nothing to choose and shows as plain text; without labels the row is left
    // out.
    if (format.labels.size() == 1) {
        addRow(QStringLiteral("Format"), valueLabel(format.labels.first()));
    } else if (format.labels.size() > 1) {
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("albumFormatMenuButton"));
        QFont font = ThemeStyles::font(TextStyle::Subheadline);
        font.setUnderline(true);
        button->setFont(font);
        button->setText(format.activeLabel.value_or(format.labels.first()));
        button->setAutoRaise(true);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Borderless: the label reads as text, not as a button.
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; color: white; }"
                                             "QToolButton:disabled { color: rgba(255, 255, 255, 0.45); }"
                                             "QToolButton::menu-indicator { image: none; width: 0; }"));
        button->setForegroundRole(QPalette::WindowText);
        pointerHandContinuousHover(button);

        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("albumFormatMenu"));
        for (const QString& label : format.labels) {
            QAction* action = menu->addAction(menuText(label));
            action->setCheckable(true);
            // Without a dominant label no entry is checked, although the button still shows the
            // active or first label. triggered() does not fire for setChecked(), so building the
            // menu stores nothing.
            action->setChecked(sameLabel(label, format.dominantLabel));
            connect(action, &QAction::triggered, this, [this, label] {
                PlaybackFormatPreferencesStore& store = m_store ? *m_store : PlaybackFormatPreferencesStore::shared();
                // The choice may rebuild this row (the page follows the store): copy what it needs first.
                const AlbumFormatChoices choices = m_format;
                AlbumFormatChoice::choose(store, choices, label);
                Q_EMIT formatChosen(label);
            });
        }
        // setMenu() takes no ownership; the parent given at construction keeps the menu.
        button->setMenu(menu);
        m_menu = menu;
        m_menuButton = button;
        addRow(QStringLiteral("Format"), button);
    }
    if (metadata.genre)
        addRow(QStringLiteral("Genre"), valueLabel(*metadata.genre));
    if (metadata.year)
        addRow(QStringLiteral("Year"), valueLabel(*metadata.year));
    updateGeometry();
}

// Reads the texts back from the layout and so relies on addRow() placing the label first and the
// value second.
QStringList AlbumDetailMetadataFields::rowTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_column->count(); ++i) {
        QLayout* row = m_column->itemAt(i)->layout();
        if (!row || row->count() < 2)
            continue;
        const auto* label = qobject_cast<QLabel*>(row->itemAt(0)->widget());
        QWidget* value = row->itemAt(1)->widget();
        QString valueText;
        // A value is a plain label or the format menu's button, the two kinds setFields() creates.
        if (const auto* text = qobject_cast<QLabel*>(value))
            valueText = text->text();
        else if (const auto* button = qobject_cast<QToolButton*>(value))
            valueText = button->text();
        texts.append(label->text() + QStringLiteral(": ") + valueText);
    }
    return texts;
}

// Takes a value widget without a parent; adding the row to the column makes this widget the parent
// of both label and value.
void AlbumDetailMetadataFields::addRow(const QString& label, QWidget* value)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(labelValueSpacing);
    auto* name = new QLabel(label);
    name->setFont(ThemeStyles::font(TextStyle::Subheadline));
    name->setForegroundRole(QPalette::PlaceholderText); // the theme's secondary text
    name->setFixedWidth(labelColumnWidth);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(name, 0, Qt::AlignBaseline);
    row->addWidget(value, 0, Qt::AlignBaseline);
    // Takes up the spare width, so label and value stay together at the left.
    row->addStretch(1);
    m_column->addLayout(row);
}

QLabel* AlbumDetailMetadataFields::valueLabel(const QString& text)
{
    auto* value = new QLabel(text);
    value->setFont(ThemeStyles::font(TextStyle::Subheadline));
    value->setForegroundRole(QPalette::WindowText);
    // Genre text comes from the tracks; as plain text a value like "<b>Rock</b>" shows literally
    // instead of being detected as rich text.
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(false);
    return value;
}

} // namespace kavro
