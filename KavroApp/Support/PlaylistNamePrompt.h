// The modal dialog that asks for a playlist's name: a title, a message, one 260 × 24 field (placeholder
// "Playlist name") and "OK" / "Cancel". Shared by every surface and menu that names a playlist, so it
// sits low enough for the track and album menus to reach. Main thread; blocks in a nested event loop.
#pragma once

#include <optional>
#include <QString>

class QDialog;
class QWidget;

namespace kavro::PlaylistNamePrompt {

inline constexpr const char* kDialogObjectName = "PlaylistNamePrompt";
inline constexpr const char* kFieldObjectName = "PlaylistNamePromptField";

// One name dialog: a title, an optional message, the field and the accept and "Cancel" buttons.
struct Dialog {
    QString title;
    QString message; // empty: none shown
    QString defaultName;
    QString acceptTitle = QStringLiteral("OK");
};
// The dialog, not yet shown; the caller owns it. Its accept button is disabled while the field holds
// nothing but spaces.
QDialog* build(const Dialog& dialog, QWidget* parent);
// The field's text as typed when accepted (the accept button or Return), after which the active
// window keeps no focused control; none on Cancel or Escape, after which the control that had the
// focus before has it again.
std::optional<QString> ask(const Dialog& dialog, QWidget* parent = nullptr);

// The trimmed name on OK (or Return in the field); none on Cancel or Escape. The focus afterwards as
// ask() leaves it.
std::optional<QString> request(const QString& title, const QString& message, const QString& defaultName,
                               QWidget* parent = nullptr);

// The answer request() gives for the field's text: trimmed, none when that leaves nothing.
std::optional<QString> acceptedName(const QString& text);

} // namespace kavro::PlaylistNamePrompt
