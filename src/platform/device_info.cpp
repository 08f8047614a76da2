/*
 * Describes this computer to the service and supplies random hex strings and SHA-256 digests;
 * deviceName joins the trimmed host name with systemName().
 */
#include "platform/device_info.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSysInfo>

namespace vornix::platform {

QString systemName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    const QString kernel = QSysInfo::kernelType();
    // Other systems show their kernel type with a capital first letter, e.g. "freebsd" becomes
    // "Freebsd".
    return kernel.isEmpty() ? QStringLiteral("Unknown") : kernel.left(1).toUpper() + kernel.mid(1);
#endif
}

std::optional<QString> SystemDeviceInfo::deviceName()
{
    const QString host = QSysInfo::machineHostName().trimmed();
    // A host name of only spaces trims to empty and counts as unknown.
    if (host.isEmpty())
        return std::nullopt;
    return host + QStringLiteral(" (") + systemName() + QStringLiteral(")");
}

QString secureRandomHex(int count)
{
    static constexpr char digits[] = "0123456789abcdef";
    QString out;
    out.reserve(count);
    QRandomGenerator* source = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        out.append(QLatin1Char(digits[source->bounded(16)]));
    return out;
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}
