/*
 * Holds the route table and sends each request to its handler. `add` stores routes in call order,
 * with API patterns placed under the API base. `dispatch` then works in steps. API paths must
 * carry the app key. The first route whose segments and method match is used. A path known under
 * some other method gets 405, and other unmatched requests get 404 or a portal page. On `Signed`
 * routes the bearer token is resolved to a session, user and customer before the handler runs.
 */
#include "router.h"

#include "state.h"

#include "data/build_settings.h"

namespace vornix::sandbox {
namespace {

// The sandbox also stands in for the web portal, whose pages the app opens in the browser.
Response portalPage(const QString& path)
{
    return Response::html(QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>VORNIX web portal</title>"
                                         "<style>body{font-family:system-ui,sans-serif;background:#f4f6fb;color:#0f172a;"
                                         "padding:40px}code{background:#e2e8f0;padding:2px 6px;border-radius:4px}</style>"
                                         "</head><body><h1>VORNIX web portal</h1><p>The sandbox has no portal page for "
                                         "<code>%1</code>; the real portal would show it here.</p></body></html>")
                              .arg(htmlEscape(path)));
}

}

// Site patterns are kept as given, and all others are prefixed. For example, "/menus" becomes the
// segments "api", "app", "v1", "menus", split with empty parts dropped like the request's own
// segments.
void Router::add(const QByteArray& method, const QString& pattern, Access access, Handler handler)
{
    const QString full = access == Access::Site ? pattern : apiPrefix + pattern;
    m_routes.push_back({method, full.split(u'/', Qt::SkipEmptyParts), access, std::move(handler)});
}

// Segment counts must be equal, so a pattern never matches a longer path. "{id}" takes only a
// positive decimal without a sign: "42" passes, while "0", "-3", "+5" and "4a" fail. Params are
// written to the request only after the whole route matches.
bool Router::match(const Route& route, Request& request) const
{
    if (route.segments.size() != request.segments.size())
        return false;
    QMap<QString, QString> params;
    for (qsizetype i = 0; i < route.segments.size(); ++i) {
        const QString& want = route.segments[i];
        const QString& have = request.segments[i];
        if (want.startsWith(u'{') && want.endsWith(u'}')) {
            const QString name = want.mid(1, want.size() - 2);
            if (name == u"id") {
                bool ok = false;
                const qint64 v = have.toLongLong(&ok);
                if (!ok || v <= 0 || have.startsWith(u'+'))
                    return false;
            }
            params.insert(name, have);
        } else if (want != have) {
            return false;
        }
    }
    request.params = params;
    return true;
}

Response Router::dispatch(Request& request, State& state) const
{
    // "/api/app/v1x" is not an API path, because the base must be the whole path or be followed by
    // a slash.
    const bool api = request.path == apiPrefix || request.path.startsWith(apiPrefix + u'/');
    if (api) {
        const QByteArray key = request.header("x-app-key");
        // The key is checked before any route lookup, so an API request without the key gets 401
        // even for a path that does not exist.
        if (!State::sameHash(key, vornix::data::BuildSettings::appKey().toUtf8()))
            return Response::error(401, QStringLiteral("This app is not allowed to use the service."), "invalid_app_key");
    }

    const Route* found = nullptr;
    bool pathKnown = false;
    for (const Route& route : m_routes) {
        // Site routes are only tried for non-API paths, and API routes only for API paths.
        if ((route.access == Access::Site) == api)
            continue;
        if (!match(route, request))
            continue;
        pathKnown = true;
        // HEAD is answered by the GET handler. When several routes match, the first one added
        // wins.
        if (route.method == request.method || (request.method == "HEAD" && route.method == "GET")) {
            found = &route;
            break;
        }
    }
    if (!found) {
        // Some route matched the path but none matched the method, so the answer is 405 rather
        // than 404.
        if (pathKnown)
            return Response::error(405, QStringLiteral("The %1 method is not supported for this route.")
                                            .arg(QString::fromLatin1(request.method)));
        if (api)
            return Response::error(404, QStringLiteral("Not found."), "not_found");
        // Any other GET outside the API gets the portal page with status 200.
        if (request.method == "GET")
            return portalPage(request.path);
        return Response::html(QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>Not found</title>"
                                             "<p>This page is not part of the VORNIX sandbox.</p>"),
                              404);
    }
    // Bad JSON is only reported once a route was found, so 401, 404 and 405 take precedence.
    if (api && request.badJson)
        return Response::error(400, QStringLiteral("The request body is not valid JSON."), "bad_json");

    // User and customer stay null on `Open` and `Site` routes; only `Signed` routes fill them
    // below.
    Call call{request, state, nullptr, nullptr, {}, {}};
    if (found->access == Access::Signed) {
        const QByteArray auth = request.header("authorization");
        // The scheme must be exactly "Bearer " with this case and one space; whatever follows it
        // is trimmed.
        const QByteArray token = auth.startsWith("Bearer ") ? auth.mid(7).trimmed() : QByteArray();
        const auto it = token.isEmpty() ? state.sessions.end() : state.sessions.find(token);
        if (it == state.sessions.end())
            return Response::error(401, QStringLiteral("Unauthenticated."), "unauthenticated");
        call.user = state.userById(it->second.userId);
        call.customer = call.user ? state.customerOf(*call.user) : nullptr;
        // A session whose user is gone or not Active, or whose customer is missing or deleted, is
        // erased here, so its later calls fail at the token lookup.
        if (!call.user || !call.customer || call.customer->deleted || call.user->status != u"Active") {
            state.sessions.erase(it);
            return Response::error(401, QStringLiteral("Unauthenticated."), "unauthenticated");
        }
        call.token = token;
        call.deviceId = it->second.deviceId;
    }
    return found->handler(call);
}

}
