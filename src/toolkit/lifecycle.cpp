/*
 * The single instance, owned by the application, watches one window and emits paused or resumed
 * when the app goes away from or returns to view. It takes three inputs: widget show, hide and
 * state events through an event filter; visibility and state signals of the native QWindow,
 * connected once the handle exists; and the application state. evaluate combines them and emits
 * only when the combined answer changes. report sets the state directly.
 */
#include "toolkit/lifecycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace vornix::toolkit {

Lifecycle::Lifecycle(QObject* parent)
    : QObject(parent)
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &Lifecycle::evaluate);
}

Lifecycle& Lifecycle::instance()
{
    // Created on first call with the application as parent, so the application must exist before
    // this is called.
    static Lifecycle* lifecycle = new Lifecycle(QCoreApplication::instance());
    return *lifecycle;
}

void Lifecycle::watch(QWidget* window)
{
    // Switching windows detaches the filter and signal connections of the previous one.
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_handle)
        disconnect(m_handle, nullptr, this, nullptr);
    m_handle = nullptr;
    m_window = window;
    if (!window)
        return;
    window->installEventFilter(this);
    // This does nothing before the window is first shown; the Show event calls it again.
    connectHandle();
}

void Lifecycle::report(State state)
{
    // Unlike evaluate, this emits even when the state is unchanged.
    m_paused = state == State::Paused;
    if (m_paused)
        Q_EMIT paused();
    else
        Q_EMIT resumed();
}

void Lifecycle::connectHandle()
{
    // The native window exists only once the widget has been shown.
    QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
    // The same handle is not reconnected, which avoids duplicate signal connections.
    if (!handle || handle == m_handle)
        return;
    if (m_handle)
        disconnect(m_handle, nullptr, this, nullptr);
    m_handle = handle;
    connect(handle, &QWindow::visibilityChanged, this, &Lifecycle::evaluate);
    connect(handle, &QWindow::windowStateChanged, this, &Lifecycle::evaluate);
}

bool Lifecycle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            connectHandle();
            evaluate();
            break;
        default:
            break;
        }
    }
    // The event is never swallowed, so the window still receives it.
    return QObject::eventFilter(watched, event);
}

void Lifecycle::evaluate()
{
    if (!m_window)
        return;
    // A window that is visible but minimised counts as away.
    bool away = !m_window->isVisible() || (m_window->windowState() & Qt::WindowMinimized);
    // The native window's own "hidden" lags behind the widget's show, so only its minimised
    // state counts; the widget tells hidden.
    if (m_handle)
        away = away || m_handle->visibility() == QWindow::Minimized;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const Qt::ApplicationState s = app->applicationState();
        away = away || s == Qt::ApplicationHidden || s == Qt::ApplicationSuspended;
    }
    // Only a change between paused and resumed is signalled.
    if (away == m_paused)
        return;
    m_paused = away;
    if (away)
        Q_EMIT paused();
    else
        Q_EMIT resumed();
}

}
