#pragma once

#include <QString>

namespace vornix::sandbox {

// The service's own checks on what it is asked to send.
struct Segments {
    int length = 0;   // code points
    int parts = 1;
    bool unicode = false;
};

Segments countSegments(const QString& text);

// A Sri Lankan mobile number: 07X or +947X, X one of 0 1 2 4 5 6 7 8, then seven digits.
bool isMobileNumber(const QString& number);
// The same number in its local 07... form, for comparing numbers written either way.
QString localNumber(const QString& number);

}
