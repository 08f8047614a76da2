#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vornix::platform {

// What the service is told about this computer.
class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;

    // The computer name followed by the system's name in brackets, e.g. "DESK-7 (Windows)";
    // none when the computer name is unknown.
    virtual std::optional<QString> deviceName() = 0;
};

class SystemDeviceInfo final : public DeviceInfo {
public:
    std::optional<QString> deviceName() override;
};

// For tests: a fixed answer (none by default).
class FixedDeviceInfo final : public DeviceInfo {
public:
    explicit FixedDeviceInfo(std::optional<QString> name = std::nullopt) : m_name(std::move(name)) { }
    std::optional<QString> deviceName() override { return m_name; }
    void setName(std::optional<QString> name) { m_name = std::move(name); }

private:
    std::optional<QString> m_name;
};

// The name of this system as shown after the computer name: "Windows", "Linux", "macOS", …
QString systemName();

// `count` lower-case hexadecimal digits, each drawn uniformly from a cryptographically secure source.
QString secureRandomHex(int count);

// SHA-256 of `bytes` as 64 lower-case hexadecimal characters.
QString sha256Hex(const QByteArray& bytes);

}
