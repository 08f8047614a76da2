#pragma once

#include <QEasingCurve>
#include <QObject>
#include <optional>

namespace vornix::toolkit {

// Whether animations should run. Follows the platform's reduced-motion setting unless a
// test (or the user) overrides it; `changed` fires when the effective value flips.
class Motion : public QObject {
    Q_OBJECT
public:
    static Motion& instance();
    static bool reduced();
    static void setOverride(std::optional<bool> reduced);

    // Curves the pages use.
    static QEasingCurve easeOut() { return QEasingCurve::OutCubic; }
    static QEasingCurve easeInOut() { return QEasingCurve::InOutCubic; }
    static QEasingCurve easeOutBack() { return QEasingCurve::OutBack; }

Q_SIGNALS:
    void changed(bool reduced);

private:
    Motion() = default;
    std::optional<bool> m_override;
};

}
