#include "link/PortHolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <sys/sysmacros.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

constexpr size_t kCommandLineShown = 160;

bool IsNumber(const char* name) {
    if (*name == '\0')
        return false;
    for (; *name; ++name) {
        if (!std::isdigit(static_cast<unsigned char>(*name)))
            return false;
    }
    return true;
}

// The command line as one readable line: arguments set apart by blanks, any
// byte that is not printable as \xHH, long lines cut.
std::string CommandLine(const std::string& processDirectory) {
    std::ifstream file(processDirectory + "cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    while (!raw.empty() && raw.back() == '\0')
        raw.pop_back();
    if (raw.empty()) {
        // Kernel threads and some daemons have none; the short name stands in.
        std::ifstream comm(processDirectory + "comm");
        std::getline(comm, raw);
    }
    std::string text;
    for (const char c : raw) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\0') {
            text += ' ';
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        } else {
            text += c;
        }
        if (text.size() >= kCommandLineShown) {
            text += "...";
            break;
        }
    }
    return text;
}

bool HoldsDevice(const std::string& fdDirectory, dev_t device) {
    DIR* fds = ::opendir(fdDirectory.c_str());
    if (!fds)
        return false;  // gone meanwhile, or another user's
    bool holds = false;
    while (const dirent* entry = ::readdir(fds)) {
        if (!IsNumber(entry->d_name))
            continue;
        struct stat target {};
        if (::stat((fdDirectory + entry->d_name).c_str(), &target) == 0 &&
            S_ISCHR(target.st_mode) && target.st_rdev == device) {
            holds = true;
            break;
        }
    }
    ::closedir(fds);
    return holds;
}

// The processes that hold a lock on the device node (our own flock, and that of
// any program locking the same way), from the kernel's lock table:
// "1: FLOCK  ADVISORY  WRITE 4711 00:19:3 0 EOF", with the device of the node's
// file system in hex and its inode in decimal. Waiters ("1: -> FLOCK ...") hold
// nothing.
std::vector<std::string> LockHolders(const std::string& procDirectory, const struct stat& node) {
    std::vector<std::string> pids;
    std::ifstream locks(procDirectory + "locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, pid, where;
        if (!(fields >> number >> kind) || kind == "->")
            continue;
        if (!(fields >> advisory >> mode >> pid >> where))
            continue;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3)
            continue;
        if (major == major(node.st_dev) && minor == minor(node.st_dev) && inode == node.st_ino &&
            IsNumber(pid.c_str()))
            pids.push_back(pid);
    }
    return pids;
}

std::string Described(const std::string& procDirectory, const std::string& pid) {
    return "process " + pid + " (" + CommandLine(procDirectory + pid + "/") + ")";
}

}  // namespace

std::string DescribePortHolders(const std::string& devicePath, const std::string& procDirectory) {
    struct stat port {};
    if (::stat(devicePath.c_str(), &port) != 0 || !S_ISCHR(port.st_mode))
        return "";
    const std::string self = std::to_string(::getpid());
    std::string holders;
    const auto add = [&](const std::string& pid) {
        if (!holders.empty())
            holders += "; ";
        holders += Described(procDirectory, pid);
    };
    // The one holding the lock is the one to close; anyone else with the port
    // open (a parent that handed it on) is named only when nobody locks it.
    for (const std::string& pid : LockHolders(procDirectory, port)) {
        if (pid != self && holders.find("process " + pid + " ") == std::string::npos)
            add(pid);
    }
    if (!holders.empty())
        return holders;
    DIR* processes = ::opendir(procDirectory.c_str());
    if (!processes)
        return "";
    while (const dirent* entry = ::readdir(processes)) {
        if (!IsNumber(entry->d_name) || entry->d_name == self)
            continue;
        if (HoldsDevice(procDirectory + entry->d_name + "/fd/", port.st_rdev))
            add(entry->d_name);
    }
    ::closedir(processes);
    return holders;
}

bool HeldByModemManager(const std::string& holders) {
    return holders.find("ModemManager") != std::string::npos;
}
