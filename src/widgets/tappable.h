#pragma once

#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <utility>

namespace vornix::ui {

// A `Base` widget the whole of which is one tap target: a left click released over it runs
// `onTap`.
template <typename Base>
class Tappable : public Base {
public:
    template <typename... Args>
    explicit Tappable(std::function<void()> onTap, Args&&... args)
        : Base(std::forward<Args>(args)...), m_onTap(std::move(onTap))
    {
        this->setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && this->rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

}
