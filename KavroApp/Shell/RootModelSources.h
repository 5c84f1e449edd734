// What the root view reads of the model beyond its fields: the section the sidebar highlights, the
// status line, the LAN hub and the device shelf's selection, and the switch to a picked section.
// DefaultRootModelSources reads them from the model. Main thread.
#pragma once

#include "LibraryCore/Browse/LibraryNavigation.h"

#include <optional>
#include <QDateTime>
#include <QObject>

namespace kavro {

class LibraryModel;

class RootModelSources : public QObject {
    Q_OBJECT
public:
    struct PairedDevice {
        QString deviceId;
        QString deviceName;
        QString platform;
        QDateTime pairedAt;
    };
    struct LanHub {
        bool isAdvertising = false;
        QString hubName;
        QList<PairedDevice> pairedDevices;
    };

    using QObject::QObject;

    virtual LibraryNavigation::Section sidebarSelection() const = 0;
    // One line about the surface on screen; empty when there is nothing to say.
    virtual QString browseStatusLine() const = 0;
    virtual LanHub lanHub() const = 0;
    virtual std::optional<QString> selectedDeviceLibraryDeviceId() const = 0;
    // The user picked a section in the sidebar.
    virtual void selectSection(LibraryNavigation::Section section) = 0;

Q_SIGNALS:
    // Any of the values above may differ.
    void changed();
};

// The sidebar highlights the model's sidebar selection and a pick goes through the model's section
// switch; the status line, the hub and the device shelf's selection are the model's.
class DefaultRootModelSources final : public RootModelSources {
    Q_OBJECT
public:
    explicit DefaultRootModelSources(LibraryModel& model, QObject* parent = nullptr);

    LibraryNavigation::Section sidebarSelection() const override;
    QString browseStatusLine() const override;
    LanHub lanHub() const override;
    std::optional<QString> selectedDeviceLibraryDeviceId() const override;
    void selectSection(LibraryNavigation::Section section) override;

private:
    LibraryModel& m_model;
};

} // namespace kavro
