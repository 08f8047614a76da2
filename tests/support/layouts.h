#pragma once

namespace vornix::test {

// Sends the layout requests still posted, and those they post in turn (a child's new size
// reaching its parent, then a scroll area's range), until none is left: geometry read after it
// is what the last changes asked for. A loaded machine can leave them pending past any spin.
// False if they never end.
bool settleLayouts();

}
