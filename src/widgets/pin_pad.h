#pragma once

#include "widgets/paint_cache.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QTimer;
class QVariantAnimation;
class QGridLayout;

namespace vornix::ui {

// The round spinner of a busy status line.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    BusySpinner(int size, double stroke, QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();

    int m_size;
    double m_stroke;
    QColor m_color;
    QTimer* m_timer;
    int m_angle = 0;
};

// One round digit key of the pad.
class PinKey : public QAbstractButton {
    Q_OBJECT
public:
    PinKey(const QString& digit, bool dark, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_dark;
    QPointF m_rippleAt;
    QVariantAnimation* m_ripple;
    PaintCache m_face;  // the key at rest: copied with every frame of the backdrop behind it
};

// The four dots, drawn through the shake offset.
class PinDots : public QWidget {
    Q_OBJECT
public:
    PinDots(QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    void setFilled(int count, bool animate);
    void setOffset(double x);
    double offset() const { return m_offset; }
    int filled() const { return m_count; }
    // What readers hear for `count` digits entered.
    static QString filledText(int count);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    int m_count = 0;
    std::array<double, 4> m_fill{};   // 0 … 1 per dot
    std::array<double, 4> m_from{};
    QVariantAnimation* m_anim;
    double m_offset = 0;
};

// The on-screen entry of a 4-digit PIN: four dots, a status line and a round keypad. It never
// checks a PIN: when the fourth digit is entered it waits 120 ms, hands the digits to its
// owner and clears them when the owner's task completes. The owner tells it about busy state,
// errors and failures; every change of `failures` shakes the dots.
//
// Only the on-screen keys enter digits; the physical keyboard is not read.
class PinPad : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<void>(QString pin)>;

    static constexpr int kLength = 4;
    static constexpr int kCompleteDelayMs = 120;
    static constexpr int kShakeMs = 420;
    static constexpr int kCellWidth = 92;
    static constexpr int kCellHeight = 76;
    static constexpr int kStatusSlotHeight = 44;  // at least; it fits three lines of the status

    explicit PinPad(bool dark, QWidget* parent = nullptr);

    void setOnCompleted(Handler handler) { m_onCompleted = std::move(handler); }
    void setBusy(bool busy);
    void setError(std::optional<QString> error);
    // A value different from the last one shakes the dots.
    void setFailures(int failures);
    // Content of the bottom-left key slot; null leaves it empty (it keeps its width).
    void setExtraKey(QWidget* key);

    // Behaves as a new pad: no digits, no shake, and `failures` becomes the value a later
    // change is measured from. Owners call it when the pad stands for a new step of a flow.
    void reset(int failures);

    bool isBusy() const { return m_busy; }
    const QString& digits() const { return m_digits; }
    int failures() const { return m_failures; }
    // Shakes started so far, and whether one runs now.
    int shakeCount() const { return m_shakeCount; }
    bool isShaking() const;
    double shakeOffset() const;

    // The horizontal offset of the dots at shake progress v (0 … 1).
    static double shakeOffsetAt(double v);

    QLabel* statusLabel() const { return m_status; }
    QSize sizeHint() const override;
    QAbstractButton* key(int digit) const { return m_keys[digit]; }
    QToolButton* deleteKey() const { return m_delete; }
    PinDots* dots() const { return m_dots; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitStatus();
    void tap(int digit);
    void back();
    void refresh();
    static QCoro::Task<void> complete(QPointer<PinPad> pad, quint64 generation, QString pin);

    bool m_dark;
    QColor m_color;
    QString m_digits;
    bool m_busy = false;
    std::optional<QString> m_error;
    int m_failures = 0;
    int m_shakeCount = 0;
    quint64 m_generation = 0;  // bumped by reset(), so a running completion leaves the new pad alone
    Handler m_onCompleted;

    PinDots* m_dots;
    QWidget* m_statusSlot;
    QLabel* m_status;
    BusySpinner* m_spinner;
    std::array<PinKey*, 10> m_keys{};
    QToolButton* m_delete;
    QWidget* m_extraSlot;
    QPointer<QWidget> m_extraKey;
    QVariantAnimation* m_shake = nullptr;
};

// A PIN page's column, centred in a scroll area that lets the backdrop show through; `top` is
// the margin above it.
QScrollArea* centredScroll(QWidget* content, int top);

}
