#pragma once

#include <functional>

class QWidget;

namespace vornix::ui {

// Makes a tappable tile (a plain widget that runs `press` on a tap) a button for the keyboard and
// for readers: a Tab stop named `name`, pressed by Space and Enter, wearing the theme's focus ring
// round `ringOn` (the tile's visible shape, `radius` its corners) while the keyboard focus is on
// it. Call it before anything asks for the tile's accessible interface.
void makeTileButton(QWidget* tile, QWidget* ringOn, double radius, std::function<void()> press);

}
