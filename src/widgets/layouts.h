#pragma once

#include <QMargins>
#include <QWidget>

namespace vornix::ui {

// A layout of kind L laid on `widget`, with `margins` and `spacing`:
//     auto* row = layoutOn<QHBoxLayout>(card, {0, 8, 0, 8}, 10);
template <class L>
L* layoutOn(QWidget* widget, QMargins margins, int spacing)
{
    auto* layout = new L(widget);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// A layout of kind L with `spacing`, to nest in another.
template <class L>
L* nestedLayout(int spacing)
{
    auto* layout = new L;
    layout->setSpacing(spacing);
    return layout;
}

}
