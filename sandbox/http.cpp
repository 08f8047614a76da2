/*
 * Holds the sandbox's HTTP helpers. Request accessors look in multipart parts before the
 * url-encoded form. Response builders wrap JSON, HTML or raw bytes, and error answers always carry
 * message, code, errors and attempts_left keys. FieldErrors collects validation messages per key,
 * in order of first use, and turns them into a 422 answer. parseMultipart and parseForm decode
 * request bodies. Small JSON, text, time and rounding helpers shape answer values.
 */
#include "http.h"

#include <QUrl>

#include <cmath>

namespace vornix::sandbox {

const Part* Request::file(const QByteArray& name) const
{
    // Returns the first file part with that name, or null.
    for (const Part& part : parts)
        if (part.isFile && part.name == name)
            return &part;
    return nullptr;
}

std::optional<QString> Request::field(const QString& name) const
{
    const QByteArray key = name.toUtf8();
    // A text part wins over a form field of the same name.
    for (const Part& part : parts)
        if (!part.isFile && part.name == key)
            return QString::fromUtf8(part.data);
    if (form.contains(name))
        return form.value(name);
    return std::nullopt;
}

qint64 Request::idParam(const QString& name) const
{
    // A missing or non-numeric parameter gives 0.
    return params.value(name).toLongLong();
}

Response Response::json(const Json& value, int status)
{
    Response r;
    r.status = status;
    r.body = QByteArray::fromStdString(value.dump());
    return r;
}

Response Response::message(const QString& text, int status)
{
    return json(Json{{"message", std8(text)}}, status);
}

Response Response::error(int status, const QString& message, const char* code, const Json& errors,
                         std::optional<int> attemptsLeft)
{
    Json body = Json::object();
    body["message"] = std8(message);
    // A null code or attempt count becomes JSON null, so every key is present.
    body["code"] = code ? Json(code) : Json(nullptr);
    body["errors"] = errors;
    body["attempts_left"] = attemptsLeft ? Json(*attemptsLeft) : Json(nullptr);
    return json(body, status);
}

Response Response::html(const QString& page, int status)
{
    Response r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = page.toUtf8();
    return r;
}

Response Response::bytes(const QByteArray& data, const QByteArray& type, int status)
{
    Response r;
    r.status = status;
    r.contentType = type;
    r.body = data;
    return r;
}

void FieldErrors::add(const QString& key, const QString& message)
{
    // Keys stay in the order they were first added; a repeated key gets its message appended to
    // that key's list.
    for (auto& [k, list] : m_items) {
        if (k == key) {
            list << message;
            return;
        }
    }
    m_items.push_back({key, QStringList{message}});
}

bool FieldErrors::has(const QString& key) const
{
    for (const auto& item : m_items)
        if (item.first == key)
            return true;
    return false;
}

Response FieldErrors::response() const
{
    Json errors = Json::object();
    int count = 0;
    for (const auto& [key, list] : m_items) {
        Json messages = Json::array();
        for (const QString& m : list)
            messages.push_back(std8(m));
        errors[std8(key)] = messages;
        count += int(list.size());
    }
    // The first message leads, with the count of the others, as the service words it.
    QString message = m_items.empty() ? QStringLiteral("The given data was invalid.") : m_items.front().second.front();
    if (count > 1)
        message += QStringLiteral(" (and %1 more error%2)").arg(count - 1).arg(count > 2 ? "s" : "");
    return Response::error(422, message, nullptr, errors);
}

namespace {

// The value of a parameter of a Content-Disposition line; quoted values may hold escaped quotes.
std::optional<QByteArray> dispositionParam(const QByteArray& line, const QByteArray& key)
{
    // Skips matches that do not start a parameter. In `form-data; filename="x"; name="y"`, the
    // search for "name" first hits inside "filename", is preceded by 'e', and moves on to the real
    // one.
    qsizetype at = 0;
    while (true) {
        at = line.indexOf(key + '=', at);
        if (at < 0)
            return std::nullopt;
        // Must start a parameter: preceded by ';' and optional blanks.
        qsizetype back = at - 1;
        while (back >= 0 && (line[back] == ' ' || line[back] == '\t'))
            --back;
        if (back >= 0 && line[back] == ';')
            break;
        at += key.size();
    }
    // Points just past the '='.
    qsizetype i = at + key.size() + 1;
    QByteArray out;
    if (i < line.size() && line[i] == '"') {
        for (++i; i < line.size(); ++i) {
            // A backslash takes the next byte literally. An unclosed quote runs to the end of the
            // line.
            if (line[i] == '\\' && i + 1 < line.size())
                out += line[++i];
            else if (line[i] == '"')
                break;
            else
                out += line[i];
        }
    } else {
        // An unquoted value runs to the next ';' and is trimmed.
        for (; i < line.size() && line[i] != ';'; ++i)
            out += line[i];
        out = out.trimmed();
    }
    return out;
}

}

QList<Part> parseMultipart(const QByteArray& contentType, const QByteArray& body)
{
    QList<Part> parts;
    // The match is case-sensitive. The boundary ends at ';' and may be quoted, as in
    // `boundary="ab"`.
    const qsizetype b = contentType.indexOf("boundary=");
    if (b < 0)
        return parts;
    QByteArray boundary = contentType.mid(b + 9);
    if (const qsizetype semi = boundary.indexOf(';'); semi >= 0)
        boundary.truncate(semi);
    boundary = boundary.trimmed();
    if (boundary.size() >= 2 && boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // "--" right after a delimiter marks the closing one.
        if (body.mid(pos, 2) == "--")
            break;
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            break;
        // A part with no following delimiter is dropped and parsing stops.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            break;
        Part part;
        // Splitting on '\n' and trimming strips the '\r' of CRLF lines.
        const QList<QByteArray> lines = body.mid(pos, headEnd - pos).split('\n');
        for (QByteArray line : lines) {
            line = line.trimmed();
            const QByteArray lower = line.toLower();
            if (lower.startsWith("content-disposition:")) {
                part.name = dispositionParam(line, "name").value_or(QByteArray());
                if (auto fileName = dispositionParam(line, "filename")) {
                    part.fileName = *fileName;
                    part.isFile = true;
                }
            } else if (lower.startsWith("content-type:")) {
                // 13 is the length of "content-type:".
                part.contentType = line.mid(13).trimmed();
            }
        }
        // The data runs from after the blank line to just before the CRLF that precedes the next
        // delimiter.
        part.data = body.mid(headEnd + 4, next - headEnd - 4);
        parts << part;
        // next + 2 is where that delimiter starts, so the loop resumes on it.
        pos = body.indexOf(delimiter, next + 2);
    }
    return parts;
}

QMap<QString, QString> parseForm(const QByteArray& body)
{
    QMap<QString, QString> out;
    for (const QByteArray& pair : body.split('&')) {
        // Empty pairs, as in "a=1&&b", are skipped; "b" alone gives an empty value. A repeated key
        // keeps its last value.
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // '+' becomes a space before percent-decoding, so "%2B" still decodes to '+'.
        key.replace('+', ' ');
        value.replace('+', ' ');
        out.insert(QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value));
    }
    return out;
}

std::optional<QString> textOf(const Json& object, const char* key)
{
    // Null or missing gives nullopt. Numbers and booleans give their JSON text (12 gives "12").
    // Arrays and objects give an empty string, which is distinct from nullopt.
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number() || it->is_boolean())
        return QString::fromStdString(it->dump());
    return QString();
}

QString textOr(const Json& object, const char* key, const QString& fallback)
{
    return textOf(object, key).value_or(fallback);
}

std::string std8(const QString& text)
{
    return text.toStdString();
}

QString htmlEscape(const QString& text)
{
    // toHtmlEscaped leaves single quotes alone, so they are escaped here.
    return text.toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;"));
}

QString isoTime(const QDateTime& time)
{
    // Local time at seconds precision, with no offset.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

Json isoOrNull(const QDateTime& time)
{
    return time.isValid() ? Json(std8(isoTime(time))) : Json(nullptr);
}

double round2(double value)
{
    // Example: 3.14159 scales to 314.159, rounds to 314 and gives 3.14.
    return std::round(value * 100.0) / 100.0;
}

double round4(double value)
{
    return std::round(value * 10000.0) / 10000.0;
}

}
