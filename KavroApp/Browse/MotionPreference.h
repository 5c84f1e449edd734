// The desktop's wish for less motion: when set, fades and slides end at once. Read from the XDG
// desktop portal's settings; tests and previews use a fixed preference. Main thread.
#pragma once

#include <optional>
#include <QObject>
#include <QVariant>

class QDBusVariant;

namespace kavro {

class MotionPreference : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool reduceMotion() const = 0;

    // The process's preference, following the desktop (a PortalMotionPreference).
    static MotionPreference& system();

Q_SIGNALS:
    void changed();
};

// Follows "reduced-motion" of org.freedesktop.appearance (1 = reduce) and GNOME's
// "enable-animations" (false = reduce), as the portal reports them. No portal, no session bus or
// neither setting: motion on.
class PortalMotionPreference final : public MotionPreference {
    Q_OBJECT
public:
    explicit PortalMotionPreference(QObject* parent = nullptr);
    bool reduceMotion() const override { return m_reducedByAppearance || m_reducedByAnimations; }

    // What a portal setting says about motion: reduce (true), allow (false), or nothing for a setting
    // that is not about motion or a value of the wrong type.
    static std::optional<bool> reducesMotion(const QString& group, const QString& key, const QVariant& value);

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply(const QString& group, const QString& key, const QVariant& value);

    bool m_reducedByAppearance = false;
    bool m_reducedByAnimations = false;
};

class FixedMotionPreference final : public MotionPreference {
    Q_OBJECT
public:
    explicit FixedMotionPreference(bool reduceMotion = false, QObject* parent = nullptr)
        : MotionPreference(parent), m_reduce(reduceMotion) {}
    bool reduceMotion() const override { return m_reduce; }
    void set(bool reduceMotion)
    {
        if (reduceMotion == m_reduce)
            return;
        m_reduce = reduceMotion;
        Q_EMIT changed();
    }

private:
    bool m_reduce;
};

} // namespace kavro
