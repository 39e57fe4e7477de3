#pragma once

#include <memory>
#include <string>

#include "common/StationName.h"
#include "serialisation/StationDatabase.h"

class CSettingsStore;

// Where the station database is: the connection string or file the run was
// given, else the setting [Station] Database, else the station's own SQLite file.
std::string StationDatabaseTarget(const std::string& given, CSettingsStore& store);

// Opens the station database at target: a PostgreSQL server for a connection
// string (postgresql://... or key=value ...), else the SQLite file at that path
// (the default file when target is empty). Null with the reason in error.
// forRunLog: a server that cannot be reached yet is waited for, the rows
// spooled meanwhile; the journal never waits.
std::unique_ptr<CStationDatabase> OpenStationDatabase(const std::string& target,
                                                      const std::string& profile,
                                                      std::string& error, bool forRunLog = false);
