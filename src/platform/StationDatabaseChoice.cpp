/*
 * Settles on one text for the station database, the given one before the stored setting, and opens
 * PostgreSQL or SQLite by the form of that text.
 */
#include "platform/StationDatabaseChoice.h"

#include "common/SettingsStore.h"
#include "platform/PostgresStationDatabase.h"
#include "platform/SqliteStationDatabase.h"

std::string StationDatabaseTarget(const std::string& given, CSettingsStore& store) {
    return given.empty() ? store.GetString("Station", "Database", "") : given;
}

std::unique_ptr<CStationDatabase> OpenStationDatabase(const std::string& target,
                                                      const std::string& profile,
                                                      std::string& error, bool forRunLog) {
    // Whatever fails this test is taken as a file path, with the default path standing in for an
    // empty target.
    if (CPostgresStationDatabase::IsConnectionString(target))
        return CPostgresStationDatabase::Open(target, StationName(profile), error, forRunLog);
    return CSqliteStationDatabase::Open(
        target.empty() ? CSqliteStationDatabase::DefaultPath() : target, error,
        StationName(profile));
}
