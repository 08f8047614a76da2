/*
 * Persists the sandbox's quick sign-in devices as an indented JSON array, with byte fields in hex
 * and times in ISO form with milliseconds. load merges the file's valid entries into the State and
 * records the serialized result as a snapshot. saveIfChanged serializes the current state and
 * writes only when the bytes differ from that snapshot. Since the snapshot starts empty and even
 * no devices serialize to "[]", the first save after a missing file always writes.
 */
#include "device_file.h"

#include <QFile>
#include <QSaveFile>

namespace vornix::sandbox {

namespace {

// saveIfChanged compares these bytes, so unchanged state must give identical output.
QByteArray serialize(const State& state)
{
    Json list = Json::array();
    for (const auto& [id, d] : state.devices) {
        list.push_back({{"device_id", d.deviceId.toStdString()},
                        {"user_id", d.userId},
                        {"secret_hash", d.secretHash.toHex().toStdString()},
                        {"pin_salt", d.pinSalt.toHex().toStdString()},
                        {"pin_hash", d.pinHash.toHex().toStdString()},
                        {"name", d.name.toStdString()},
                        {"biometric", d.biometric},
                        {"failures", d.failures},
                        {"locked", d.locked},
                        {"registered_at", d.registeredAt.toString(Qt::ISODateWithMs).toStdString()}});
    }
    return QByteArray::fromStdString(list.dump(2) + '\n');
}

QByteArray hex(const Json& entry, const char* key)
{
    // A missing key yields empty bytes.
    return QByteArray::fromHex(QByteArray::fromStdString(entry.value(key, std::string())));
}

QString text(const Json& entry, const char* key)
{
    return QString::fromStdString(entry.value(key, std::string()));
}

}

QString DeviceFile::load(State& state)
{
    QFile file(m_path);
    // A missing file counts as an empty list and leaves the snapshot empty.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(m_path, file.errorString());
    // Parsing does not throw; malformed text gives a discarded value, which fails the array check
    // below.
    const Json list = Json::parse(file.readAll().toStdString(), nullptr, false);
    if (!list.is_array())
        return QStringLiteral("%1 is not a list of devices").arg(m_path);
    for (const Json& entry : list) {
        // Bad entries are skipped silently, not reported.
        if (!entry.is_object() || !entry.contains("user_id") || !entry["user_id"].is_number_integer())
            continue;
        Device d;
        d.deviceId = text(entry, "device_id");
        d.userId = entry["user_id"].get<qint64>();
        // Devices of unknown users are dropped. A later entry with the same id replaces an earlier
        // one.
        if (d.deviceId.isEmpty() || !state.userById(d.userId))
            continue;
        d.secretHash = hex(entry, "secret_hash");
        d.pinSalt = hex(entry, "pin_salt");
        d.pinHash = hex(entry, "pin_hash");
        d.name = text(entry, "name");
        d.biometric = entry.value("biometric", false);
        d.failures = entry.value("failures", 0);
        d.locked = entry.value("locked", false);
        // A missing or malformed time gives an invalid QDateTime.
        d.registeredAt = QDateTime::fromString(text(entry, "registered_at"), Qt::ISODateWithMs);
        state.devices[d.deviceId] = d;
    }
    // The snapshot is taken after the merge, so dropped entries vanish from the file at the next
    // write.
    m_saved = serialize(state);
    return {};
}

QString DeviceFile::saveIfChanged(const State& state)
{
    const QByteArray now = serialize(state);
    if (now == m_saved)
        return {};
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
    // Owner-only read and write access.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(now);
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
    // Updated only after a successful commit, so a failed write is retried on the next call.
    m_saved = now;
    return {};
}

}
