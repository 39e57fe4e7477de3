#include "common/StationName.h"

#include <unistd.h>

#include <climits>

std::string StationName(const std::string& profile) {
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !*host)
        return profile.empty() ? "localhost" : "localhost/" + profile;
    return profile.empty() ? std::string(host) : std::string(host) + "/" + profile;
}
