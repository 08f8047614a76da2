/*
 * Tracks whether a page is on a navigator's stack and whether another page covers it, and emits
 * signals when either flag or the on-top state derived from them changes. The navigator drives
 * both setters, and navigator() and overlays() give null once the page is unmounted.
 */
#include "toolkit/page.h"

#include "toolkit/navigator.h"

#include <memory>

namespace vornix::toolkit {

Page::Page(QWidget* parent)
    : QWidget(parent)
{
    // Lets the page take the focus when none of its children wants it, so the back key reaches
    // the navigator.
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(false);
}

Page::~Page() = default;

Navigator* Page::navigator() const
{
    return m_mounted ? m_navigator : nullptr;
}

OverlayHost* Page::overlays() const
{
    Navigator* nav = navigator();
    return nav ? nav->overlays() : nullptr;
}

void Page::whenFirstMounted(std::function<void()> start)
{
    if (m_mounted) {
        start();
        return;
    }
    // The lambda holds this shared connection so it can disconnect itself after the first mount,
    // so start runs once; unmount signals are ignored.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &Page::mountedChanged, this, [connection, start = std::move(start)](bool mounted) {
        if (!mounted)
            return;
        QObject::disconnect(*connection);
        start();
    });
}

void Page::setMounted(Navigator* navigator, bool mounted)
{
    // The value is taken before any change, so onTopChanged fires only on a real flip; unmounting
    // a covered page clears m_covered but emits neither coveredChanged nor onTopChanged.
    const bool wasOnTop = isOnTop();
    m_navigator = mounted ? navigator : nullptr;
    if (!mounted)
        m_covered = false;
    if (m_mounted == mounted)
        return;
    m_mounted = mounted;
    Q_EMIT mountedChanged(mounted);
    if (wasOnTop != isOnTop())
        Q_EMIT onTopChanged(isOnTop());
}

void Page::setCovered(bool covered)
{
    if (m_covered == covered)
        return;
    const bool wasOnTop = isOnTop();
    m_covered = covered;
    Q_EMIT coveredChanged(covered);
    if (wasOnTop != isOnTop())
        Q_EMIT onTopChanged(isOnTop());
}

}
