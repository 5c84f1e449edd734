// The sidebar's Devices group: its header (with a dot while the hub is on), a "Pair a device" row
// while nothing is paired, and one row per paired phone or tablet that opens its shelf and takes
// albums, tracks and playlists dropped on it. The rows paint themselves and hold only their drop
// highlight; every action is handed in. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QWidget>

#include "LibraryCore/Sync/DeviceLibraryDropPayload.h"

namespace kavro {

class ThemeController;

namespace SidebarDevicesSection {
// "ipad", "iphone" or "ios" in any case, else a laptop beside a phone.
QString devicesSystemImage(const QString& platform);
// The header dot's tooltip, and the "Pair a device" row's.
QString hubDotHelp(const QString& hubName);
QString pairRowHelp(bool hubAdvertising, const QString& hubName);
} // namespace SidebarDevicesSection

// "DEVICES", then a 6-point accent dot while the hub advertises.
class SidebarDevicesHeader final : public QWidget {
    Q_OBJECT
public:
    SidebarDevicesHeader(ThemeController& theme, QWidget* parent = nullptr);
    void setHub(bool advertising, const QString& hubName);
    bool showsDot() const noexcept { return m_dot; }
    QRect dotRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    ThemeController& m_theme;
    bool m_dot = false;
    QString m_dotHelp;
};

// A row of the group: icon, title and an optional second line; a click anywhere runs onSelect. As a
// paired device's row it is a drop target for both payload types (one highlight for both) and
// carries the device menu.
class SidebarDeviceLibraryDropRow final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onSelect;
        std::function<void()> onForgetOthers;
        std::function<void()> onForget;
        std::function<void(const QList<DeviceLibraryDropPayloadList>&)> onDropLists;
        std::function<void(const QList<DeviceLibraryDropPayload>&)> onDropItems;
    };

    // A paired device's row (takes drops, has the menu) when isDeviceRow, else the status row.
    SidebarDeviceLibraryDropRow(ThemeController& theme, QString title, std::optional<QString> subtitle, QString systemImage,
                                bool isSelected, bool accent, int deviceCount, bool isDeviceRow, Actions actions,
                                QWidget* parent = nullptr);

    const QString& title() const noexcept { return m_title; }
    const std::optional<QString>& subtitle() const noexcept { return m_subtitle; }
    const QString& systemImage() const noexcept { return m_systemImage; }
    bool isSelected() const noexcept { return m_selected; }
    bool isDropTargeted() const noexcept { return m_dropTargeted; }
    void setDropTargeted(bool targeted);
    // The keyboard's current row of the sidebar's walk draws the hover look and the keys' ring,
    // unless a click put the keys there.
    void setKeyboardCurrent(bool current, bool drawn = true);
    bool isKeyboardCurrent() const noexcept { return m_keyboardCurrent; }
    // Runs the row's action, as a click does.
    void activate();
    // The menu's titles, in order ("" for the divider).
    QStringList menuTitles() const;
    // Runs a menu item by title, as choosing it does.
    void triggerMenuItem(const QString& title);
    // The colours the row paints now (tests).
    QColor fillColor() const;
    QColor iconColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ThemeController& m_theme;
    QString m_title;
    std::optional<QString> m_subtitle;
    QString m_systemImage;
    bool m_selected;
    bool m_accent;
    int m_deviceCount;
    bool m_isDeviceRow;
    Actions m_actions;
    bool m_dropTargeted = false;
    bool m_keyboardCurrent = false;
    bool m_keyboardDrawn = true;
    bool m_pressed = false;
};

} // namespace kavro
