#include "common/StationName.h"

#include <unistd.h>

#include <climits>

namespace {

// Asked once: every run-log row names its station, and the host's name is a
// system call.
const std::string& HostName() {
    static const std::string host = [] {
        char name[HOST_NAME_MAX + 1] = {};
        if (::gethostname(name, sizeof name - 1) != 0 || !*name)
            return std::string("localhost");
        return std::string(name);
    }();
    return host;
}

}  // namespace

std::string StationName(const std::string& profile) {
    return profile.empty() ? HostName() : HostName() + "/" + profile;
}
