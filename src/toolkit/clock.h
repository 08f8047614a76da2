#pragma once

#include <QDateTime>
#include <functional>

namespace vornix::toolkit {

// The one source of "now" for the UI, so tests can pin time.
class Clock {
public:
    static QDateTime now();
    static void setOverride(std::function<QDateTime()> source);  // empty function restores the system clock
};

}
