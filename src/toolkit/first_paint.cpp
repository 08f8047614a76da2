#include "toolkit/first_paint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace vornix::toolkit {
namespace {

// Lives on the widget until it has run `run`, once, on a turn of the event loop after the
// paint, when the frame has reached the screen.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* widget, std::function<void()> run, int latestMs) : QObject(widget), m_run(std::move(run))
    {
        widget->installEventFilter(this);
        m_latest.setSingleShot(true);
        connect(&m_latest, &QTimer::timeout, this, &FirstPaint::fire);
        m_latest.start(latestMs);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            m_latest.start(0);
        }
        return false;
    }

private:
    void fire()
    {
        auto run = std::move(m_run);
        deleteLater();
        if (run)
            run();
    }

    std::function<void()> m_run;
    QTimer m_latest;
    bool m_painted = false;
};

}

void afterFirstPaint(QWidget* widget, std::function<void()> run, int latestMs)
{
    if (!widget)
        return;
    new FirstPaint(widget, std::move(run), latestMs);
}

}
