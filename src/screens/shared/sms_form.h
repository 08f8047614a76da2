#pragma once

// Pieces the send and schedule pages share: the coloured submit button with its busy state,
// the scrolling form column and the field-error line.

#include "screens/shared/page_forward.h"
#include "widgets/list_panel.h"

#include <QPushButton>
#include <QString>

#include <optional>

namespace vornix::ui {

// A full-width filled button in one colour with an icon; busy, it reads the busy label with a
// small white spinner and is disabled. Labels are shown literally.
class SubmitButton : public QPushButton {
    Q_OBJECT
public:
    SubmitButton(QString iconName, QString busyLabel, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setColour(const QColor& colour);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    QString label() const { return m_label; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();

    QString m_icon;
    QString m_label;
    QString m_busyLabel;
    QColor m_colour;
    bool m_busy = false;
    BusySpinner* m_spinner;
};

// A red line under an input, hidden while there is no error.
QLabel* fieldErrorLabel(QWidget* parent, const char* name);
void setFieldError(QLabel* label, const std::optional<QString>& error);

// A clearScroll with its content and column, for a form.
QScrollArea* formScroll(QWidget* parent, QVBoxLayout** column);

// Removes the keyboard focus inside the window of `w`.
void dropFocus(QWidget* w);

}
