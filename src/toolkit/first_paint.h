#pragma once

#include <QWidget>

#include <functional>

namespace vornix::toolkit {

// Runs `run` once `widget` has drawn its first frame, so that work the first frame does not
// need (opening the store, reading the secure store) starts after the window shows. A widget
// that does not paint within `latestMs` of the call (a window not shown) runs it then.
void afterFirstPaint(QWidget* widget, std::function<void()> run, int latestMs = 250);

}
