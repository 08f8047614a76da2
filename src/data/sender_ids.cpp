#include "data/sender_ids.h"

namespace vornix::data {

// ---------------------------------------------------------------- PickedUpload

QString PickedUpload::extension() const {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QString();
    return name.mid(dot + 1).toLower();
}

bool PickedUpload::isPdf() const {
    return extension() == QLatin1String("pdf");
}

QString PickedUpload::sizeLabel() const {
    const qint64 n = bytes.size();
    constexpr qint64 kMiB = 1048576;
    if (n < kMiB) return QString::number((n + 512) / 1024) + QStringLiteral(" KB");
    return QString::number(double(n) / double(kMiB), 'f', 2) + QStringLiteral(" MB");
}

} // namespace vornix::data
