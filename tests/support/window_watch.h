#pragma once

// Counts the windows shown while it lives, other than those it was told of: a widget shown
// before it has its parent becomes a native window of its own (on Windows, an empty black one).

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace vornix::test {

class WindowWatch : public QObject {
public:
    explicit WindowWatch(QList<QWidget*> known = {}) : m_known(std::move(known)) { qApp->installEventFilter(this); }
    ~WindowWatch() override { qApp->removeEventFilter(this); }

    // Class and object name of each stray window shown, in order.
    const QStringList& shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && !m_known.contains(w) && w->windowType() != Qt::ToolTip)
                m_shown << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
        }
        return false;
    }

private:
    QList<QWidget*> m_known;
    QStringList m_shown;
};

}
