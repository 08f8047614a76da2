#pragma once

#include <QByteArray>
#include <QList>

namespace vornix::test {

struct MultipartPart {
    QByteArray name;
    QByteArray fileName;   // empty for a plain field
    bool hasFileName = false;
    QByteArray contentType;
    QByteArray data;
};

// The parts of a multipart/form-data body, as the fake service records them. Parts after a
// malformed one are dropped.
QList<MultipartPart> parseMultipart(const QByteArray& contentType, const QByteArray& body);

}
