#pragma once

#include "screens/shared/page_forward.h"

#include <QString>
#include <QWidget>

#include <optional>

class QColor;
class QPalette;
class QFont;

namespace vornix::ui {

class PinPad;

// Fills `page` with the light page colour; gives the palette.
QPalette lightPage(QWidget* page);

// The PIN entry that setting up a PIN and changing one share: a title and a subtitle over a
// light pad. Each step gets a fresh pad; a failure that keeps the step shakes the same one.
class PinSteps : public QWidget {
    Q_OBJECT
public:
    // `names` starts the labels' object names: "setup" gives "setupTitle" and "setupSubtitle".
    explicit PinSteps(const QString& names, QWidget* parent = nullptr);

    PinPad* pad() const { return m_pad; }
    // Shows `step` (in the page's own numbering) with its texts, and the entry's state.
    void showStep(int step, const QString& title, const QString& subtitle, bool busy,
                  const std::optional<QString>& error, int failures);

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    PinPad* m_pad;
    std::optional<int> m_step;  // the step the pad was last reset for
};

}
