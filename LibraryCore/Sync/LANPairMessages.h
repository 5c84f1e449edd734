// The pairing messages of the hub protocol and the error reply every refused request gets, with the
// service type the hub advertises under. Shared by the hub and the phone-side client. Plain values;
// any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QStringView>

namespace kavro {

namespace KavroLANHubBonjour {
// DNS-SD type, in the local domain.
inline constexpr QStringView serviceType = u"_kavro-hub._tcp";
} // namespace KavroLANHubBonjour

// Device to hub: the code shown on this computer, and who the device is.
struct LANPairRequest {
    QString code;
    QString deviceId;
    QString deviceName;
    QString platform;

    friend bool operator==(const LANPairRequest&, const LANPairRequest&) = default;

    QByteArray jsonBytes() const;
    // All four keys required, as texts; others ignored. Throws JsonDecodingError.
    static LANPairRequest fromJson(const QJsonObject& object);
};

// Hub to device. sharedSecret is the standard Base64 of the 32 secret bytes: the one time the
// secret travels, in the clear, protected only by the one-time code on the local network.
struct LANPairResponse {
    QString hubDeviceId;
    QString hubName;
    QString sharedSecret;

    friend bool operator==(const LANPairResponse&, const LANPairResponse&) = default;

    QByteArray jsonBytes() const;
    static LANPairResponse fromJson(const QJsonObject& object);
};

// {"messageType": "lan_error", "message": the failure's sentence}.
struct LANWireErrorResponse {
    static constexpr QStringView errorMessageType = u"lan_error";

    explicit LANWireErrorResponse(QString message) : messageType(errorMessageType.toString()), message(std::move(message)) {}

    QString messageType;
    QString message;

    friend bool operator==(const LANWireErrorResponse&, const LANWireErrorResponse&) = default;

    QByteArray jsonBytes() const;
    // The message of a reply that is this record with messageType "lan_error"; none for any other
    // reply (a blob never reads as one: it begins with its header's length).
    static std::optional<QString> messageOf(QByteArrayView reply);
};

} // namespace kavro
