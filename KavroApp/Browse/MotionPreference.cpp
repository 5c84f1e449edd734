/*
 * Turns two desktop portal settings into one answer on whether to reduce motion. Answers to the
 * first read and later change notices both end in apply, which lets reducesMotion judge the
 * setting and stores the result in the flag of its source. Listeners hear changed only when the
 * combined answer moves.
 */
#include "KavroApp/Browse/MotionPreference.h"

#include "KavroApp/Support/DesktopPortalSettings.h"

#include <QDBusVariant>

namespace kavro {

namespace {

const QString reducedMotionKey = QStringLiteral("reduced-motion");
const QString gnomeInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString enableAnimationsKey = QStringLiteral("enable-animations");

} // namespace

MotionPreference& MotionPreference::system()
{
    // Made at the first call and never deleted, so the reference stays valid while the process
    // shuts down.
    static PortalMotionPreference* preference = new PortalMotionPreference;
    return *preference;
}

std::optional<bool> PortalMotionPreference::reducesMotion(const QString& group, const QString& key, const QVariant& value)
{
    const QVariant v = DesktopPortalSettings::unwrap(value);
    // The type is checked because QVariant would convert other types silently; a value of another
    // type gives no answer, and apply then keeps the flag as it was.
    if (group == DesktopPortalSettings::appearanceGroup && key == reducedMotionKey && v.typeId() == QMetaType::UInt)
        return v.toUInt() == 1;
    if (group == gnomeInterfaceGroup && key == enableAnimationsKey && v.typeId() == QMetaType::Bool)
        return !v.toBool();
    return std::nullopt;
}

PortalMotionPreference::PortalMotionPreference(QObject* parent) : MotionPreference(parent)
{
    // Motion stays on until the answers come.
    DesktopPortalSettings::follow(this, SLOT(onSettingChanged(QString, QString, QDBusVariant)),
                                  {{DesktopPortalSettings::appearanceGroup, reducedMotionKey},
                                   {gnomeInterfaceGroup, enableAnimationsKey}},
                                  [this](const QString& group, const QString& key, const QVariant& value) {
                                      apply(group, key, value);
                                  });
}

// The constructor names this slot by its text signature, so a rename or a changed parameter list
// must be repeated in the SLOT string; the compiler doesn't check it.
void PortalMotionPreference::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    apply(group, key, value.variant());
}

void PortalMotionPreference::apply(const QString& group, const QString& key, const QVariant& value)
{
    const std::optional<bool> reduce = reducesMotion(group, key, value);
    if (!reduce)
        return;
    // With both flags set, clearing one leaves reduceMotion() true, and nothing is emitted.
    const bool before = reduceMotion();
    (group == DesktopPortalSettings::appearanceGroup ? m_reducedByAppearance : m_reducedByAnimations) = *reduce;
    if (reduceMotion() != before)
        Q_EMIT changed();
}

} // namespace kavro
