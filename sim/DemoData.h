#pragma once

#include <string>

namespace sim {

// The shipped demo device data files, whose profiles a simulated programmer
// serves: share/vantor/demo/ beside the bin/ directory of the running program
// (through /proc/self/exe), or of the build tree, which mirrors that layout.
// Ends in "/". The simulator has its own copy of this small rule so that it
// depends on nothing of the program's core.
std::string DemoDataDirectory();

}  // namespace sim
