/*
 * Builds the name dialog, runs it modally and settles where the keyboard focus goes afterwards.
 * request() goes through ask(), which runs the dialog build() makes and reads its field back by
 * object name. One rule, acceptedName(), both enables OK and trims the answer of request(); ask()
 * itself returns the text untrimmed.
 */
#include "KavroApp/Support/PlaylistNamePrompt.h"
#include "KavroApp/Support/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "KavroApp/Support/DialogChrome.h"
#include "KavroApp/Support/PageFocus.h"
#include "KavroApp/Support/ProminentButton.h"
#include "KavroTheme/ThemeStyles.h"

namespace kavro::PlaylistNamePrompt {

// "  Road trip " gives "Road trip"; three spaces give none. Spaces inside the name stay.
std::optional<QString> acceptedName(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> request(const QString& title, const QString& message, const QString& defaultName, QWidget* parent)
{
    const std::optional<QString> text = ask(Dialog{title, message, defaultName}, parent);
    return text ? acceptedName(*text) : std::nullopt;
}

QDialog* build(const Dialog& options, QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    WindowPlacement::placeOverParentWhenShown(dialog);
    dialog->setObjectName(QString::fromLatin1(kDialogObjectName));
    dialog->setWindowTitle(options.title);
    dialog->setModal(true);

    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(options.title, dialog);
    heading->setFont(ThemeStyles::font(TextStyle::Headline));
    auto* info = new QLabel(options.message, dialog);
    info->setWordWrap(true);
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QString::fromLatin1(kFieldObjectName));
    field->setFixedSize(260, 24);
    field->setText(options.defaultName);
    field->setPlaceholderText(QStringLiteral("Playlist name"));
    field->setAccessibleName(QStringLiteral("Playlist name"));
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(options.acceptTitle, QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true); // Return in the field answers OK; Escape rejects
    ProminentButton::style(ok);
    // A blank name names nothing: OK waits for one, where it closed and made nothing, unsaid.
    ok->setEnabled(acceptedName(field->text()).has_value());
    // The default name went in before this connection, so the line above sets the first state and
    // this one follows later edits.
    QObject::connect(field, &QLineEdit::textChanged, ok, [ok](const QString& text) { ok->setEnabled(acceptedName(text).has_value()); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(heading);
    layout->addWidget(info);
    // A hidden label takes no room in the layout, so an empty message leaves no blank line.
    info->setVisible(!options.message.isEmpty());
    layout->addWidget(field);
    layout->addWidget(buttons);
    DialogChrome::apply(dialog);
    // The dialog is not shown yet: it remembers the field as its focus widget, and the field gets
    // the keys once the dialog is active. With the default name selected, typing replaces it.
    field->setFocus();
    field->selectAll();
    return dialog;
}

std::optional<QString> ask(const Dialog& options, QWidget* parent)
{
    if (!parent)
        parent = QApplication::activeWindow();
    // Read before the dialog takes the focus. The control may be deleted while exec() runs its
    // nested event loop, and the pointer then turns null.
    const QPointer<QWidget> opener = QApplication::focusWidget();
    const std::unique_ptr<QDialog> dialog(build(options, parent));
    const int answer = dialog->exec();
    if (answer != QDialog::Accepted) {
        // Nothing came of it: the keys go back to the control that opened the dialog, not to the
        // window's first control (the sidebar).
        if (opener && opener->isVisible() && opener->isEnabled()) {
            // In a window that is not active this only records the choice, so the keys arrive with
            // the later activation, which the next step covers.
            opener->setFocus(Qt::OtherFocusReason);
            if (!opener->window()->isActiveWindow())
                PageFocus::enterWhenActivated(opener->window());
        }
        return std::nullopt;
    }
    // A name given: what it makes takes the keys (the new smart playlist's editor), so no control
    // of the window underneath keeps them meanwhile.
    if (QWidget* active = QApplication::activeWindow(); active && active->focusWidget())
        active->focusWidget()->clearFocus();
    // The parent's window may not be the active one at this point. Its remembered control is
    // cleared too, or activating the window would give that control the keys again.
    if (QWidget* focused = parent ? parent->window()->focusWidget() : nullptr)
        focused->clearFocus();
    // exec() has hidden the dialog but not destroyed it, so the field can still be read.
    return dialog->findChild<QLineEdit*>(QString::fromLatin1(kFieldObjectName))->text();
}

} // namespace kavro::PlaylistNamePrompt
