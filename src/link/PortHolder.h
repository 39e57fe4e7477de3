#pragma once

#include <string>

// Who holds a device: the other processes with a lock on it (the kernel's lock
// table), else those with a descriptor on it (found through /proc/<pid>/fd, so
// only processes this user may look into), as "process 1234 (vantor-batch
// --profile left)", several set apart by "; ". Empty when none is visible. A port refused as busy
// is then refused with the name of the program to close, not only "another program".
std::string DescribePortHolders(const std::string& devicePath,
                                const std::string& procDirectory = "/proc/");

// True when the process of a description is ModemManager, whose probing of new
// adapters a udev rule stops.
bool HeldByModemManager(const std::string& holders);
