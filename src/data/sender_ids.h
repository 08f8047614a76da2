#pragma once

// Sender-ID records (Part 1.111) and the picked upload (Part 1.112).

#include "data/json_read.h"

#include <QByteArray>
#include <QString>

namespace vornix::data {

// Part 1.112: the file that every upload carries, held whole in memory from the
// moment it is picked until the upload that sends it. Never parsed by the client.
struct PickedUpload {
    QString name;     // the file's name with its extension
    QByteArray bytes; // the whole content

    // The text after the last "." of `name`, in lower case; "" when there is no "."
    // (and when the name ends in "."). "Report.Final.CSV" gives "csv".
    QString extension() const;
    // `extension()` equals "pdf".
    bool isPdf() const;
    // Below 1,048,576 bytes: bytes / 1024 with no decimals, halves up, then " KB";
    // from 1,048,576 bytes on: bytes / 1,048,576 with two decimals, then " MB".
    // No thousands separators. 1,536 bytes gives "2 KB", 1,048,576 gives "1.00 MB".
    QString sizeLabel() const;
};

} // namespace vornix::data
