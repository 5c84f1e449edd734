// Reading the desktop's settings through the XDG desktop portal (org.freedesktop.portal.Settings)
// without blocking: the appearance and motion preferences follow it. Main thread.
#pragma once

#include <functional>
#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

class QObject;

namespace kavro::DesktopPortalSettings {

inline const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");

// The portal wraps a value in one or two variants depending on its version.
QVariant unwrap(QVariant value);

using ValueHandler = std::function<void(const QString& group, const QString& key, const QVariant& value)>;

// Connects the receiver's slot, a SLOT(name(QString, QString, QDBusVariant)), to the portal's
// SettingChanged, then asks for each (group, key); onValue gets every answer (unwrapped) on the
// main thread. False, and nothing happens, without a session bus.
bool follow(QObject* receiver, const char* settingChangedSlot, const QList<std::pair<QString, QString>>& keys,
            ValueHandler onValue);

} // namespace kavro::DesktopPortalSettings
