#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace vornix::sandbox {

using Json = nlohmann::ordered_json;

// One part of a multipart/form-data body.
struct Part {
    QByteArray name;
    QByteArray fileName;
    bool isFile = false;
    QByteArray contentType;
    QByteArray data;
};

struct Request {
    QByteArray method;                 // "GET", "POST", ...
    QString path;                      // decoded path, without the query
    QStringList segments;              // decoded path segments, empty ones dropped
    QMap<QString, QString> query;      // form-decoded: "+" is a blank, %2B a plus
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
    Json json = Json::object();        // the JSON body, an empty object when there is none
    bool badJson = false;              // a JSON content type with a body that does not parse
    QList<Part> parts;                 // multipart/form-data
    QMap<QString, QString> form;       // application/x-www-form-urlencoded
    QMap<QString, QString> params;     // path parameters filled by the router

    QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
    const Part* file(const QByteArray& name) const;
    // A plain multipart field or a urlencoded form field; none when absent.
    std::optional<QString> field(const QString& name) const;
    qint64 idParam(const QString& name = QStringLiteral("id")) const;
};

struct Response {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    static Response json(const Json& value, int status = 200);
    static Response message(const QString& text, int status = 200);
    // The service's error body: {message, code, errors, attempts_left}.
    static Response error(int status, const QString& message, const char* code = nullptr,
                          const Json& errors = nullptr, std::optional<int> attemptsLeft = std::nullopt);
    static Response html(const QString& page, int status = 200);
    static Response bytes(const QByteArray& data, const QByteArray& type, int status = 200);
};

// Validation failures collected per request key, answered as 422 with "errors".
class FieldErrors {
public:
    void add(const QString& key, const QString& message);
    bool has(const QString& key) const;
    bool empty() const { return m_items.empty(); }
    Response response() const;

private:
    std::vector<std::pair<QString, QStringList>> m_items;
};

QList<Part> parseMultipart(const QByteArray& contentType, const QByteArray& body);
QMap<QString, QString> parseForm(const QByteArray& body);

// Reading of request bodies: a text (a number counts as its text), none when missing or null.
std::optional<QString> textOf(const Json& object, const char* key);
QString textOr(const Json& object, const char* key, const QString& fallback = QString());
std::string std8(const QString& text);
QString htmlEscape(const QString& text);

// Times as the service writes them: local time without a zone.
QString isoTime(const QDateTime& time);
Json isoOrNull(const QDateTime& time);
double round2(double value);
double round4(double value);

}
