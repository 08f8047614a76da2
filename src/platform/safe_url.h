#pragma once

#include <QString>
#include <QUrl>

namespace vornix::platform {

// "localhost" or a loopback address (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString& host);

// An address this program may talk to or open: https with a host and no user info; plain http
// only when the host is loopback (the sandbox and tests).
bool isSafeAddress(const QUrl& url);

// Same scheme, host (case-insensitive) and port, default ports filled in.
bool isSameOrigin(const QUrl& a, const QUrl& b);

// A redirect from `from` to `to` keeps the origin: the service's credentials never reach
// another host, port or scheme.
bool isSameOriginRedirect(const QUrl& from, const QUrl& to);

// A redirect that may change host but never lowers safety: to https, or from loopback http
// to loopback http (the sandbox and tests).
bool isNoLessSafeRedirect(const QUrl& from, const QUrl& to);

}
