#include "platform/StationDatabaseChoice.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "common/SettingsStore.h"
#include "platform/PostgresStationDatabase.h"
#include "platform/SqliteStationDatabase.h"

std::string StationName(const std::string& profile) {
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !*host)
        std::snprintf(host, sizeof host, "localhost");
    return profile.empty() ? std::string(host) : std::string(host) + "/" + profile;
}

std::string StationDatabaseTarget(const std::string& given, CSettingsStore& store) {
    return given.empty() ? store.GetString("Station", "Database", "") : given;
}

std::unique_ptr<CStationDatabase> OpenStationDatabase(const std::string& target,
                                                      const std::string& profile,
                                                      std::string& error) {
    if (CPostgresStationDatabase::IsConnectionString(target))
        return CPostgresStationDatabase::Open(target, StationName(profile), error);
    return CSqliteStationDatabase::Open(
        target.empty() ? CSqliteStationDatabase::DefaultPath() : target, error);
}
