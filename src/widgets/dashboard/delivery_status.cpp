#include "widgets/dashboard/delivery_status.h"

namespace vornix::ui {

const std::array<StatusMeta, 6>& statusMetas()
{
    static const std::array<StatusMeta, 6> metas = {{
        {data::kDeliveryStatuses[0], QColor(0x05, 0x96, 0x69), QColor(0xEC, 0xFD, 0xF5), u"check_circle_outline",
         u"Reached the handset"},
        {data::kDeliveryStatuses[1], QColor(0x94, 0xA3, 0xB8), QColor(0xF1, 0xF5, 0xF9), u"send_outlined",
         u"No delivery report yet"},
        {data::kDeliveryStatuses[2], QColor(0x02, 0x84, 0xC7), QColor(0xF0, 0xF9, 0xFF), u"hourglass_empty",
         u"Validity period ended"},
        {data::kDeliveryStatuses[3], QColor(0xE0, 0x8E, 0x00), QColor(0xFF, 0xFB, 0xEB), u"warning_amber",
         u"Could not be delivered"},
        {data::kDeliveryStatuses[4], QColor(0xDC, 0x26, 0x26), QColor(0xFE, 0xF2, 0xF2), u"highlight_off",
         u"Delivery failed"},
        {data::kDeliveryStatuses[5], QColor(0x7C, 0x3A, 0xED), QColor(0xF5, 0xF3, 0xFF), u"do_not_disturb_on",
         u"Rejected by network"},
    }};
    return metas;
}

const StatusMeta* findStatusMeta(QStringView status)
{
    const int index = data::deliveryStatusIndex(status);
    return index < 0 ? nullptr : &statusMetas()[size_t(index)];
}

const StatusMeta& statusMetaOrSent(QStringView status)
{
    const StatusMeta* meta = findStatusMeta(status);
    return meta ? *meta : statusMetas()[1];
}

QColor statusColor(QStringView status) { return statusMetaOrSent(status).color; }

}
