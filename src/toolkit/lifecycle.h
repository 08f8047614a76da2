#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace vornix::toolkit {

// Application lifecycle reports from the window's state: `paused` when the watched window is
// minimised or hidden (or the application as a whole is hidden or suspended), `resumed` when
// it is shown again. Losing the focus alone is no report.
class Lifecycle : public QObject {
    Q_OBJECT
public:
    enum class State { Resumed, Paused };

    explicit Lifecycle(QObject* parent = nullptr);

    // The process-wide lifecycle that the root component watches.
    static Lifecycle& instance();

    // Follows `window` (a top-level widget); replaces any window watched before.
    void watch(QWidget* window);
    bool isPaused() const { return m_paused; }

    // Delivers a report as the platform would. Unlike the window watcher, which reports only
    // changes, this emits every time: platforms may repeat a report.
    void report(State state);

Q_SIGNALS:
    void paused();
    void resumed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void evaluate();
    void connectHandle();

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    bool m_paused = false;
};

}
