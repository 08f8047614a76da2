#pragma once

#include "http.h"

#include <functional>
#include <vector>

namespace vornix::sandbox {

class State;
struct User;
struct Customer;
struct AuthSession;

// What a handler gets: the request, the state and, on authorised routes, who is calling.
struct Call {
    Request& request;
    State& state;
    User* user = nullptr;
    Customer* customer = nullptr;
    QByteArray token;
    QString deviceId;
};

using Handler = std::function<Response(Call&)>;

enum class Access {
    Site,    // the maker's web site: no application key
    Open,    // the API with the application key, no sign-in
    Signed,  // the API with the application key and a bearer token
};

class Router {
public:
    // `pattern` is a path; a segment "{id}" matches a decimal number, "{name}" any segment.
    void add(const QByteArray& method, const QString& pattern, Access access, Handler handler);
    Response dispatch(Request& request, State& state) const;

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        Access access;
        Handler handler;
    };
    bool match(const Route& route, Request& request) const;
    std::vector<Route> m_routes;
};

// Every route of the service and of the web site.
void addAuthRoutes(Router& router);
void addAccountRoutes(Router& router);
void addStatsRoutes(Router& router);
void addSmsRoutes(Router& router);
void addContactRoutes(Router& router);
void addSenderIdRoutes(Router& router);
void addBillingRoutes(Router& router);
void addSiteRoutes(Router& router);

inline const QString apiPrefix = QStringLiteral("/api/app/v1");

}
