#pragma once

#include "data/dashboard.h"

#include <QColor>
#include <QString>
#include <QStringView>

#include <array>

namespace vornix::ui {

// How one delivery status looks and reads, wherever a status is shown (ring, tiles, charts,
// the history's chips and details).
struct StatusMeta {
    QStringView status; // one of data::kDeliveryStatuses
    QColor color;       // the status colour
    QColor tint;        // a light background of the same hue
    QStringView icon;   // icon registry name
    QStringView meaning;
};

// The six statuses in their fixed order (the order of data::kDeliveryStatuses).
const std::array<StatusMeta, 6>& statusMetas();

// The entry of an exact, case-sensitive status text, or null for any other text.
const StatusMeta* findStatusMeta(QStringView status);

// The entry of `status`, or that of "Sent" for a text that is not one of the six (the history
// meets whatever the service sends).
const StatusMeta& statusMetaOrSent(QStringView status);

// The colour of one of the six statuses ("Sent"'s colour for any other text).
QColor statusColor(QStringView status);

}
