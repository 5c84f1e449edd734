#include "KavroApp/Browse/MotionPreference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace kavro {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString reducedMotionKey = QStringLiteral("reduced-motion");
const QString gnomeInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString enableAnimationsKey = QStringLiteral("enable-animations");

// The portal wraps a value in one or two variants depending on its version.
QVariant unwrap(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace

MotionPreference& MotionPreference::system()
{
    static PortalMotionPreference* preference = new PortalMotionPreference;
    return *preference;
}

std::optional<bool> PortalMotionPreference::reducesMotion(const QString& group, const QString& key, const QVariant& value)
{
    const QVariant v = unwrap(value);
    if (group == appearanceGroup && key == reducedMotionKey && v.typeId() == QMetaType::UInt)
        return v.toUInt() == 1;
    if (group == gnomeInterfaceGroup && key == enableAnimationsKey && v.typeId() == QMetaType::Bool)
        return !v.toBool();
    return std::nullopt;
}

PortalMotionPreference::PortalMotionPreference(QObject* parent) : MotionPreference(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // Asked without blocking: motion stays on until the answers come.
    for (const auto& [group, key] : {std::pair{appearanceGroup, reducedMotionKey}, std::pair{gnomeInterfaceGroup, enableAnimationsKey}}) {
        QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
        read << group << key;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<QVariant> reply = *w;
            if (!reply.isError())
                apply(group, key, reply.value());
            w->deleteLater();
        });
    }
}

void PortalMotionPreference::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    apply(group, key, value.variant());
}

void PortalMotionPreference::apply(const QString& group, const QString& key, const QVariant& value)
{
    const std::optional<bool> reduce = reducesMotion(group, key, value);
    if (!reduce)
        return;
    const bool before = reduceMotion();
    (group == appearanceGroup ? m_reducedByAppearance : m_reducedByAnimations) = *reduce;
    if (reduceMotion() != before)
        Q_EMIT changed();
}

} // namespace kavro
