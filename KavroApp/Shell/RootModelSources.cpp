/*
 * Adapts the library model to the RootModelSources interface. Getters read the model when called
 * and keep no copy, while six signals from the model, its sidebar selection and its hub all lead
 * to changed, which does not tell them apart. The model is held by reference and must outlive this
 * object.
 */
#include "KavroApp/Shell/RootModelSources.h"

#include "KavroApp/Model/LibraryModel.h"

namespace kavro {

DefaultRootModelSources::DefaultRootModelSources(LibraryModel& model, QObject* parent) : RootModelSources(parent), m_model(model)
{
    connect(&model.sidebarSelection, &SidebarSelectionStore::sectionChanged, this, &RootModelSources::changed);
    connect(&model, &LibraryModel::browseStatusLineChanged, this, &RootModelSources::changed);
    connect(&model, &LibraryModel::selectedDeviceLibraryDeviceIdChanged, this, &RootModelSources::changed);
    // The hub sends its own signals, one for each part that lanHub() reads; without one of them a
    // listener could keep an outdated value.
    KavroLANHubController& hub = model.lanHub;
    connect(&hub, &KavroLANHubController::isAdvertisingChanged, this, &RootModelSources::changed);
    connect(&hub, &KavroLANHubController::hubNameChanged, this, &RootModelSources::changed);
    connect(&hub, &KavroLANHubController::pairedDevicesChanged, this, &RootModelSources::changed);
}

LibraryNavigation::Section DefaultRootModelSources::sidebarSelection() const { return m_model.sidebarSelection.section(); }

QString DefaultRootModelSources::browseStatusLine() const { return m_model.browseStatusLine(); }

std::optional<QString> DefaultRootModelSources::selectedDeviceLibraryDeviceId() const
{
    return m_model.selectedDeviceLibraryDeviceId();
}

RootModelSources::LanHub DefaultRootModelSources::lanHub() const
{
    const KavroLANHubController& hub = m_model.lanHub;
    // The device list starts empty and is filled in the hub's order. The result is a snapshot, so
    // later hub changes need a new call.
    LanHub read{hub.isAdvertising(), hub.hubName(), {}};
    for (const MusicIndexPairedDevice& device : hub.pairedDevices())
        read.pairedDevices.append({device.deviceId, device.deviceName, device.platform, device.pairedAt});
    return read;
}

// Nothing is stored here: sidebarSelection() returns the new section only once the model's
// selection store holds it.
void DefaultRootModelSources::selectSection(LibraryNavigation::Section section)
{
    m_model.selectSection(section, false);
}

} // namespace kavro
