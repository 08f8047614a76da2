#include "toolkit/motion.h"

#include <QByteArray>

namespace vornix::toolkit {
namespace {
bool platformReduced()
{
    // Desktops without an accessibility bridge in Qt 6.4 expose no reduced-motion hint; the
    // environment variable is the switch for them (and for kiosks and remote sessions).
    const QByteArray env = qgetenv("VORNIX_REDUCED_MOTION");
    return !env.isEmpty() && env != "0";
}
}

Motion& Motion::instance()
{
    static Motion* m = new Motion;
    return *m;
}

bool Motion::reduced()
{
    const Motion& m = instance();
    return m.m_override.value_or(platformReduced());
}

void Motion::setOverride(std::optional<bool> value)
{
    const bool before = reduced();
    instance().m_override = value;
    const bool after = reduced();
    if (before != after)
        Q_EMIT instance().changed(after);
}

}
