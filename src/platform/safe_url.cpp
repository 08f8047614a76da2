/*
 * Decides which URLs the program may contact and which redirects it may follow. isSafeAddress
 * admits https, or http to a loopback host. Both redirect checks first resolve the target against
 * the source, then add their own origin or scheme test.
 */
#include "platform/safe_url.h"

#include <QHostAddress>

namespace vornix::platform {

namespace {

int effectivePort(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https"))
        return url.port(443);
    if (url.scheme() == QLatin1String("http"))
        return url.port(80);
    return url.port(-1);
}

}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isSafeAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

bool isSameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

bool isSameOriginRedirect(const QUrl& from, const QUrl& to)
{
    const QUrl target = from.resolved(to);
    return isSafeAddress(target) && isSameOrigin(from, target);
}

// Loopback http may move to https, but https never drops to http, since neither scheme test then
// holds.
bool isNoLessSafeRedirect(const QUrl& from, const QUrl& to)
{
    const QUrl target = from.resolved(to);
    return isSafeAddress(from) && isSafeAddress(target)
        && (target.scheme() == QLatin1String("https") || from.scheme() == QLatin1String("http"));
}

}
