#pragma once

namespace vornix::platform {

// Settings of the C library, made first thing in main, before any other thread starts.
void tuneProcess();

}
