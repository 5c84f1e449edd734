// Observed fields of main-thread QObject models: one macro declares the stored value, its getter,
// an equality-gated setter and the `…Changed` signal, so views redraw only on real changes.
#pragma once

#include <QObject>

// KAVRO_OBSERVABLE(Type, name, setter, setterAccess, initial...) inside a Q_OBJECT class declares
//   public:        const Type& name() const;  signal void nameChanged();
//   setterAccess:  bool setter(const Type&)   stores the value; emits nameChanged() and returns true
//                                              only when it differs from the stored one (==)
//   private:       Type m_name{initial...};
// The class continues in private access after the macro. A Type with a comma needs an alias.
// moc expands the macro, so the signal is a real signal (connectable, spied).
#define KAVRO_OBSERVABLE(Type, name, setter, setterAccess, ...) \
public:                                                         \
    const Type& name() const noexcept { return m_##name; }      \
    Q_SIGNAL void name##Changed();                              \
setterAccess:                                                   \
    bool setter(const Type& value)                              \
    {                                                           \
        if (m_##name == value)                                  \
            return false;                                       \
        m_##name = value;                                       \
        Q_EMIT name##Changed();                                 \
        return true;                                            \
    }                                                           \
                                                                \
private:                                                        \
    Type m_##name{__VA_ARGS__};
