#pragma once

#include "state.h"

#include <QByteArray>
#include <QString>

namespace vornix::sandbox {

// Keeps the quick sign-in devices in a file across starts, so a PIN set against one run of the
// sandbox still unlocks after a restart. The file holds what a service keeps: hashes of the
// device secrets and PINs, never the secrets.
class DeviceFile {
public:
    explicit DeviceFile(QString path) : m_path(std::move(path)) {}

    // Adds the devices of the file whose users exist; a missing file is an empty one. Gives an
    // error text when the file cannot be read.
    QString load(State& state);
    // Writes the devices when they changed since the last load or save; gives an error text.
    QString saveIfChanged(const State& state);

private:
    QString m_path;
    QByteArray m_saved;
};

}
