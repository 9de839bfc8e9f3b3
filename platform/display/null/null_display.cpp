// The "null" display backend: the screen lives only in memory (read it back with the test
// control or write it as PNG). The default.
#include "../display.h"

namespace pavo::display {
namespace {
bool NullOpen() { return true; }
void NullPresent() {}
void NullClose() {}
const Backend kNull = {"null", NullOpen, NullPresent, NullClose};
}  // namespace

const Backend* NullBackend() { return &kNull; }

}  // namespace pavo::display
