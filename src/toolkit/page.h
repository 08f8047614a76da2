#pragma once

#include <QWidget>

#include <functional>

namespace vornix::toolkit {

class Navigator;
class OverlayHost;

// Base of every page. The navigator owns the page while it is on the stack and tells it when
// it joins or leaves the stack and when another page covers it. Pages stop their animations and
// live reloads while covered, and check `mounted()` after every suspension before they touch
// their members.
class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);
    ~Page() override;

    // On a navigator's stack; stays true while another page covers this one.
    bool mounted() const { return m_mounted; }
    // Another page lies above this one on the stack.
    bool covered() const { return m_covered; }
    // Mounted and not covered: the page the user sees.
    bool isOnTop() const { return m_mounted && !m_covered; }

    // The navigator holding this page, or null when it is not mounted.
    Navigator* navigator() const;
    // The overlay host of that navigator (drawers, sheets, dialogs, floating messages).
    OverlayHost* overlays() const;

    // Pop guard for the back action (Esc): return false to refuse. Programmatic pops, replaces
    // and resets are not asked.
    virtual bool canPop() { return true; }

    // Runs `start` once, when the page first joins a navigator's stack (at once if it is on one).
    // First loads wait for this: a cached answer can come back at once, and one that reaches a
    // page not yet mounted is dropped.
    void whenFirstMounted(std::function<void()> start);

Q_SIGNALS:
    void mountedChanged(bool mounted);
    void coveredChanged(bool covered);
    void onTopChanged(bool onTop);

private:
    friend class Navigator;
    void setMounted(Navigator* navigator, bool mounted);
    void setCovered(bool covered);

    Navigator* m_navigator = nullptr;
    bool m_mounted = false;
    bool m_covered = false;
};

}
