#pragma once

#include <cstdint>

namespace postgres {

// The statements that take a station database on a server from schema version
// version to version + 1 (0: no schema yet), for 0 <= version < the program's
// own. A step keeps the text its version had: databases of that version were
// made by it.
const char* SchemaStep(int64_t version);

}  // namespace postgres
