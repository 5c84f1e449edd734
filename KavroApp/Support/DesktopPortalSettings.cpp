/*
 * Subscribes to the portal's change signal on the session bus, then sends one asynchronous read
 * per key, so a change made while the reads are under way still reaches the slot. Read answers
 * pass through unwrap before the handler sees them, whereas the slot receives the signal's value
 * still wrapped.
 */
#include "KavroApp/Support/DesktopPortalSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace kavro::DesktopPortalSettings {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
} // namespace

QVariant unwrap(QVariant value)
{
    // Peels as many layers as there are; a value with no wrapper comes back unchanged.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

bool follow(QObject* receiver, const char* settingChangedSlot, const QList<std::pair<QString, QString>>& keys,
            ValueHandler onValue)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), receiver, settingChangedSlot);
    for (const auto& [group, key] : keys) {
        QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
        read << group << key;
        // The receiver is both the watcher's parent and the connection's context, so once it is
        // destroyed no late answer calls onValue. An answer slower than 2000 ms arrives as an
        // error.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), receiver);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, receiver,
                         [group = group, key = key, onValue](QDBusPendingCallWatcher* w) {
                             const QDBusPendingReply<QVariant> reply = *w;
                             // A failed read is dropped without a call, so the caller needs a
                             // starting value of its own.
                             if (!reply.isError())
                                 onValue(group, key, unwrap(reply.value()));
                             w->deleteLater();
                         });
    }
    return true;
}

} // namespace kavro::DesktopPortalSettings
