#pragma once

#include "platform/gui/clipboard.h"

#include <QStringList>

namespace vornix::test {

// A clipboard that keeps every text put on it, so tests see what a copy button copied.
class RecordingClipboard final : public platform::Clipboard {
public:
    void setText(const QString& text) override { copied << text; }
    QString text() const override { return copied.isEmpty() ? QString() : copied.constLast(); }

    QStringList copied;
};

}
