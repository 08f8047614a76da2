/*
 * A function-local static holds an optional override, which now() calls when set; otherwise it
 * reads the system clock.
 */
#include "toolkit/clock.h"

namespace vornix::toolkit {
namespace {
std::function<QDateTime()>& source()
{
    static std::function<QDateTime()> s;
    return s;
}
}

QDateTime Clock::now()
{
    auto& s = source();
    return s ? s() : QDateTime::currentDateTime();
}

void Clock::setOverride(std::function<QDateTime()> fn)
{
    source() = std::move(fn);
}

}
