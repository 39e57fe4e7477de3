#pragma once

#include <string>

// Where the program's shared files are: share/vantor/ beside the bin/ directory
// the running program was started from, found through /proc/self/exe, so that a
// tree installed under any prefix (or moved after installing) finds its own files
// and nothing else. The build tree mirrors the installed layout, so the programs
// and tests run from it find the same directories. Each ends in "/".

// The demo device data files, which only a simulated programmer may use.
std::string DemoDataDirectory();
// The directory the data path falls back to: empty until an update or the
// person puts the programmer's data files there.
std::string InstalledDataDirectory();

// The share/vantor/ directory of a program living in programDirectory, with
// shareFromBin the relative path from bin/ to share/vantor/: the installed
// layout, else the build tree's one level further up, else the installed one's
// path (absent, so that a message names where the files were looked for).
std::string SharedDirectoryFor(const std::string& programDirectory,
                               const std::string& shareFromBin);
