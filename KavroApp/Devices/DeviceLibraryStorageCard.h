// The storage card of a paired device's shelf: how much the device's library takes against its
// effective cap (or what is assigned, before the first sync sets one), and the user's cap with its
// presets and a custom value. It holds no figures of its own: the info panel sets them from the
// model after every refresh, and the card only calls onSetMaxGB. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QFrame>
#include <QList>

#include "KavroTheme/ThemeTokens.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kavro {

// What the card shows, derived from its inputs.
struct DeviceLibraryStorageCardValues {
    qint64 assignedBytes = 0;
    std::optional<qint64> usedOnDeviceBytes;
    std::optional<qint64> effectiveMaxBytes;

    // The device's reported use when there is one, else what is assigned.
    qint64 shownUsage() const;
    bool reportsUsage() const { return usedOnDeviceBytes && *usedOnDeviceBytes >= 1; }
    bool isCapped() const { return effectiveMaxBytes && *effectiveMaxBytes >= 1; }
    // Shown usage over the cap in percent, unclamped; 0 when not capped.
    double share() const;
    double barPercent() const;
    // The bar percent rounded half away from zero.
    qint64 wholePercent() const;
    qint64 freeBytes() const;
    // Above 90 % the bar is orange.
    bool isNearCap() const { return isCapped() && share() > 90; }
    QString subtitle() const;
    // "<assigned> assigned on Mac" only when the device reports less than is assigned.
    std::optional<QString> assignedOnMacLine() const;
};

class DeviceLibraryStorageCard final : public QFrame {
    Q_OBJECT
public:
    static inline const QList<int> presetsGB{8, 16, 32, 64, 128, 256};
    static constexpr double kDefaultCustomLimitGB = 32;

    explicit DeviceLibraryStorageCard(std::function<void(std::optional<double>)> onSetMaxGB, QWidget* parent = nullptr);

    // "32", "12.5", "31.97" → "32", "31.94" → "31.9".
    static QString formatLimitGB(double gigabytes);
    // The footer's cap: "32 GB limit", or below a gigabyte in the byte unit that fits ("335 KB limit").
    static QString limitText(double gigabytes);

    void setValues(const DeviceLibraryStorageCardValues& values, std::optional<double> currentMaxGB);
    const DeviceLibraryStorageCardValues& values() const noexcept { return m_values; }
    std::optional<double> currentMaxGB() const noexcept { return m_currentMaxGB; }
    void setTokens(const ThemeTokens& tokens);

    // The custom-limit popover: "Custom…" loads the current cap (32 without one) and opens it.
    void openCustomLimit();
    bool showsCustomLimitPopover() const;
    QWidget* customLimitPopover() const { return m_popover; }
    QLineEdit* customLimitField() const { return m_field; }
    QPushButton* applyButton() const { return m_apply; }
    // The field's number in the user's locale; none while it holds no number.
    std::optional<double> customLimitGB() const;

    QToolButton* limitMenuButton() const { return m_menuButton; }
    QPushButton* clearButton() const { return m_clear; }
    QLabel* usageLabel() const { return m_usage; }
    QLabel* badgeLabel() const { return m_badge; }
    QLabel* footerTitle() const { return m_footerTitle; }
    QLabel* notCappedCaption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class UsageBar;
    void refresh();
    void applyCustomLimit();

    std::function<void(std::optional<double>)> m_onSetMaxGB;
    DeviceLibraryStorageCardValues m_values;
    std::optional<double> m_currentMaxGB;
    ThemeTokens m_tokens;

    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_badge;
    QWidget* m_capped;
    QLabel* m_usage;
    QLabel* m_ofCap;
    UsageBar* m_bar;
    QLabel* m_free;
    QLabel* m_assignedOnMac;
    QWidget* m_notCapped;
    QLabel* m_assigned;
    QLabel* m_caption;
    QLabel* m_footerTitle;
    QLabel* m_footerDetail;
    QPushButton* m_clear;
    QToolButton* m_menuButton;
    QWidget* m_popover;
    QLineEdit* m_field;
    QPushButton* m_apply;
};

} // namespace kavro
