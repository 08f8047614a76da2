/*
 * Parses a multipart/form-data body. It takes the boundary from the content type, cutting it at a
 * semicolon and removing surrounding quotes, then steps from one delimiter to the next. For each
 * part it reads the header lines to get Content-Disposition's name and filename and the
 * Content-Type. The part's data is the bytes from the blank line up to the CRLF that comes before
 * the next delimiter. Parsing ends at the closing "--" marker or at the first part that has no
 * header end or no following delimiter, and the parts read before that point are kept.
 */
#include "multipart.h"

#include <optional>

namespace vornix::test {

QList<MultipartPart> parseMultipart(const QByteArray& contentType, const QByteArray& body)
{
    QList<MultipartPart> parts;
    // The search is case-sensitive. The offset 9 used below is the length of "boundary=". If there
    // is no boundary, the result is an empty list.
    const int b = contentType.indexOf("boundary=");
    if (b < 0)
        return parts;
    QByteArray boundary = contentType.mid(b + 9);
    if (const int semi = boundary.indexOf(';'); semi >= 0)
        boundary.truncate(semi);
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // A delimiter followed by "--" is the closing one.
        if (body.mid(pos, 2) == "--")
            break;
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            break;
        // The delimiter is searched for with its leading CRLF, so that CRLF is excluded from the
        // data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            break;
        MultipartPart part;
        // Splitting on '\n' and then trimming each line removes the '\r' as well.
        const QList<QByteArray> lines = body.mid(pos, headEnd - pos).split('\n');
        for (QByteArray line : lines) {
            line = line.trimmed();
            const QByteArray lower = line.toLower();
            if (lower.startsWith("content-disposition:")) {
                // The key must be preceded by "; ", so asking for "name" cannot match inside
                // filename="...". A backslash takes the next character literally. For example,
                // filename="a\"b" yields a"b.
                auto param = [&](const QByteArray& key) -> std::optional<QByteArray> {
                    const QByteArray marker = key + "=\"";
                    qsizetype at = line.indexOf("; " + marker);
                    if (at < 0)
                        return std::nullopt;
                    at += 2 + marker.size();
                    QByteArray out;
                    for (qsizetype i = at; i < line.size(); ++i) {
                        if (line[i] == '\\' && i + 1 < line.size()) {
                            out += line[++i];
                        } else if (line[i] == '"') {
                            break;
                        } else {
                            out += line[i];
                        }
                    }
                    return out;
                };
                part.name = param("name").value_or(QByteArray());
                // hasFileName separates filename="" from having no filename at all.
                if (auto f = param("filename")) {
                    part.fileName = *f;
                    part.hasFileName = true;
                }
            } else if (lower.startsWith("content-type:")) {
                // The 13 is the length of "content-type:". The value is taken from the original
                // line, so its case is kept.
                part.contentType = line.mid(13).trimmed();
            }
        }
        part.data = body.mid(headEnd + 4, next - headEnd - 4);
        parts << part;
        // The +2 skips the CRLF and lands on the next delimiter.
        pos = next + 2;
        pos = body.indexOf(delimiter, pos);
    }
    return parts;
}

}
