#pragma once

#include "screens/shared/page_forward.h"
#include "toolkit/page.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace vornix::ui {

// The whole account-deletion journey from the settings page: the confirmation sheet (tick and
// slide), then the deleting page until it ends on sign-in or the user keeps the account.
QCoro::Task<void> deleteAccountFlow(QWidget* context, data::Session* session);

// A track with a knob that must be dragged to its end to confirm. Only the knob takes drags;
// released at 92 % of the travel or more it confirms, else it springs back.
class SlideToConfirm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr int kKnob = 48;
    static constexpr double kConfirmAt = 0.92;

    explicit SlideToConfirm(QWidget* parent = nullptr);

    void setEnabledState(bool enabled);
    bool enabledState() const { return m_enabled; }
    void setLabel(const QString& label);
    const QString& label() const { return m_label; }
    void setOnConfirmed(std::function<void()> onConfirmed) { m_onConfirmed = std::move(onConfirmed); }

    double dragX() const { return m_dragX; }
    bool confirmed() const { return m_confirmed; }
    double travel() const;
    double progress() const;
    // Where the knob is drawn, in widget coordinates.
    QRectF knobRect() const;
    // Ends a drag (or a keyboard move) at the current position.
    void release();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setDragX(double x);

    bool m_enabled = false;
    QString m_label;
    std::function<void()> m_onConfirmed;
    double m_dragX = 0;
    bool m_confirmed = false;
    std::optional<double> m_grab;  // pointer x minus knob offset while dragging
    QVariantAnimation* m_back = nullptr;
};

// The full page shown while the deletion runs, with its failed and done views.
class DeletingPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit DeletingPage(data::Session* session, QWidget* parent = nullptr);

    const std::optional<QString>& error() const { return m_error; }
    bool done() const { return m_done; }
    bool running() const { return m_running; }
    bool canPop() override { return m_error.has_value() && !m_running && !m_done; }

    void run();
    void finish();

private:
    void render();

    data::Session* m_session;
    std::optional<QString> m_error;
    bool m_done = false;
    bool m_running = false;
    QStackedLayout* m_views = nullptr;
    QLabel* m_errorText = nullptr;
};

}
