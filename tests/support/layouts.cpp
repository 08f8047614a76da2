#include "layouts.h"

#include <QCoreApplication>
#include <QEvent>

namespace vornix::test {

namespace {
class LayoutRequests : public QObject {
public:
    int seen = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        seen += event->type() == QEvent::LayoutRequest;
        return false;
    }
};
}

bool settleLayouts()
{
    LayoutRequests counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    // One pass sends the requests posted before it; those it posts wait for the next.
    bool settled = false;
    for (int pass = 0; pass < 100 && !settled; ++pass) {
        counter.seen = 0;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        settled = counter.seen == 0;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
    return settled;
}

}
