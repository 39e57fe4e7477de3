#include "platform/PostgresSchema.h"

#include <iterator>

#include "platform/PostgresStationDatabase.h"

namespace {

// Free texts (device names, operator names, work orders, whatever a programmer
// answered) are bytea: a text column would refuse bytes that are not UTF-8, and
// they must read back byte for byte.
const char* const kCreateVersion1 =
    "CREATE TABLE serial_ranges(range bytea PRIMARY KEY);"
    "CREATE TABLE serial_runs(id bigserial PRIMARY KEY, station text NOT NULL,"
    " token text NOT NULL UNIQUE, session bigint NOT NULL, started text NOT NULL);"
    "CREATE TABLE serial_numbers(range bytea NOT NULL, number bigint NOT NULL,"
    " state text NOT NULL CHECK(state IN ('reserved','committed')),"
    " socket integer NOT NULL, device bytea NOT NULL, programmer bytea NOT NULL,"
    " station text NOT NULL, time text NOT NULL,"
    " run bigint NOT NULL REFERENCES serial_runs(id), PRIMARY KEY(range, number));"
    "CREATE INDEX serial_numbers_run ON serial_numbers(run);"
    "CREATE TABLE run_log(id bigserial PRIMARY KEY, station text NOT NULL,"
    " time text NOT NULL, kind text NOT NULL, text bytea NOT NULL, profile bytea NOT NULL,"
    " port bytea NOT NULL, device_path bytea NOT NULL, model bytea NOT NULL,"
    " programmer_serial bytea NOT NULL, device bytea NOT NULL, data_file bytea NOT NULL,"
    " operator bytea NOT NULL, work_order bytea NOT NULL, command bigint NOT NULL,"
    " name bytea NOT NULL, status integer, status_text bytea NOT NULL,"
    " occupied_sockets integer NOT NULL, failed_sockets integer NOT NULL,"
    " caption bytea NOT NULL, buttons bytea NOT NULL, answer bytea NOT NULL,"
    " serials bytea NOT NULL, image_path bytea NOT NULL, image_size bigint NOT NULL,"
    " image_sha256 bytea NOT NULL, checksum bytea NOT NULL, spool_key text UNIQUE);"
    "CREATE INDEX run_log_time ON run_log(time);"
    // A reservation whole on the server, in the one transaction of its call: a
    // station holds the range's lock for no round trip of its own. The rule is
    // the station's own file's: the lowest numbers at or above the next value
    // that have no row, one per socket.
    "CREATE FUNCTION reserve_numbers(p_range bytea, p_from bigint, p_largest bigint,"
    " p_sockets integer[], p_device bytea, p_programmer bytea, p_station text, p_token text,"
    " p_session bigint) RETURNS TABLE(run_id bigint, reserved bigint) LANGUAGE plpgsql AS $$"
    " DECLARE v_run bigint; v_candidate bigint := p_from; v_number bigint; v_socket integer;"
    " v_time text := to_char(clock_timestamp() AT TIME ZONE 'UTC',"
    " 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"');"
    " BEGIN"
    // A lock, not an update, of the range's row: a new row version for every
    // reservation would leave those waiting a longer chain to walk each time.
    " INSERT INTO serial_ranges VALUES(p_range) ON CONFLICT DO NOTHING;"
    " PERFORM 1 FROM serial_ranges WHERE range = p_range FOR UPDATE;"
    " INSERT INTO serial_runs(station, token, session, started)"
    " VALUES(p_station, p_token, p_session, v_time) RETURNING id INTO v_run;"
    " FOREACH v_socket IN ARRAY p_sockets LOOP"
    " SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM serial_numbers n WHERE n.range = p_range"
    " AND n.number = v_candidate) THEN v_candidate ELSE (SELECT s.number + 1 FROM"
    " serial_numbers s WHERE s.range = p_range AND s.number >= v_candidate AND NOT EXISTS"
    " (SELECT 1 FROM serial_numbers t WHERE t.range = p_range AND t.number = s.number + 1)"
    " ORDER BY s.number LIMIT 1) END INTO v_number;"
    " IF v_number > p_largest THEN"
    " RAISE EXCEPTION 'no free serial number left' USING ERRCODE = 'VR001'; END IF;"
    " INSERT INTO serial_numbers VALUES(p_range, v_number, 'reserved', v_socket, p_device,"
    " p_programmer, p_station, v_time, v_run);"
    " run_id := v_run; reserved := v_number; RETURN NEXT; v_candidate := v_number + 1;"
    " END LOOP; END $$;";

const char* const kVersion1To2 =
    // The first unused number is found in the range's free list instead of by
    // a walk over every number issued since the station's next value: that
    // walk grew with the line's work, and was made under the range's lock.
    // serial_gaps holds, as disjoint intervals, every number without a row
    // below the range's top; no number at or above the top has a row or a gap.
    // Triggers keep the list for every writer of numbers, under the range's
    // lock. Nothing is updated for a number taken at the top: a row updated at
    // every reservation would leave a chain of versions to walk to whoever
    // reads it next, longer the longer any transaction of the server lasts.
    // The numbers are locked against writers first (in the mode the trigger
    // below takes anyway): a program of version 1 that reserved or released
    // while the list is made would leave in it a number that has a row, or out
    // of it one that has none.
    "LOCK TABLE serial_numbers IN SHARE ROW EXCLUSIVE MODE;"
    "CREATE TABLE serial_gaps(range bytea NOT NULL, low bigint NOT NULL, high bigint NOT NULL,"
    " PRIMARY KEY(range, high));"
    "INSERT INTO serial_gaps SELECT range, coalesce(below + 1, 0), number - 1 FROM"
    " (SELECT range, number, lag(number) OVER (PARTITION BY range ORDER BY number) AS below"
    " FROM serial_numbers) n WHERE number > coalesce(below + 1, 0);"
    // In PL/pgSQL, not SQL, so that their plans are kept by the session, not
    // made again at every call.
    "CREATE FUNCTION serial_top(p_range bytea) RETURNS bigint LANGUAGE plpgsql STABLE AS $$"
    " BEGIN RETURN greatest((SELECT max(number) + 1 FROM serial_numbers WHERE range = p_range),"
    " (SELECT max(high) + 1 FROM serial_gaps WHERE range = p_range), 0); END $$;"
    // The gap with the lowest end at or above p_from holds the lowest free
    // number there; without one it is at or above the top.
    "CREATE FUNCTION first_unused(p_range bytea, p_from bigint) RETURNS bigint"
    " LANGUAGE plpgsql STABLE AS $$ BEGIN RETURN coalesce((SELECT greatest(g.low, p_from)"
    " FROM serial_gaps g WHERE g.range = p_range AND g.high >= p_from ORDER BY g.high LIMIT 1),"
    " greatest(serial_top(p_range), p_from)); END $$;"
    "CREATE FUNCTION lock_serial_range(p_range bytea) RETURNS void LANGUAGE plpgsql AS $$"
    " BEGIN"
    " PERFORM 1 FROM serial_ranges WHERE range = p_range FOR UPDATE;"
    " IF NOT FOUND THEN INSERT INTO serial_ranges VALUES(p_range) ON CONFLICT DO NOTHING;"
    " PERFORM 1 FROM serial_ranges WHERE range = p_range FOR UPDATE; END IF; END $$;"
    // Before the row goes in, so that the range is locked before its key is
    // checked. A number below the top in no gap has a row: the key refuses it.
    "CREATE FUNCTION serial_number_taken() RETURNS trigger LANGUAGE plpgsql AS $$"
    " DECLARE v_top bigint; v_low bigint; v_high bigint;"
    " BEGIN"
    " PERFORM lock_serial_range(NEW.range);"
    " SELECT low, high INTO v_low, v_high FROM serial_gaps WHERE range = NEW.range"
    " AND high >= NEW.number ORDER BY high LIMIT 1;"
    " IF FOUND AND v_low <= NEW.number THEN"
    " IF v_high = NEW.number THEN"
    " DELETE FROM serial_gaps WHERE range = NEW.range AND high = v_high;"
    " ELSE UPDATE serial_gaps SET low = NEW.number + 1 WHERE range = NEW.range AND high = v_high;"
    " END IF;"
    " IF v_low < NEW.number THEN INSERT INTO serial_gaps VALUES(NEW.range, v_low, NEW.number - 1);"
    " END IF;"
    " ELSE v_top := serial_top(NEW.range);"
    " IF NEW.number > v_top THEN INSERT INTO serial_gaps VALUES(NEW.range, v_top, NEW.number - 1);"
    " END IF; END IF;"
    " RETURN NEW; END $$;"
    "CREATE TRIGGER serial_numbers_taken BEFORE INSERT ON serial_numbers FOR EACH ROW"
    " EXECUTE FUNCTION serial_number_taken();"
    // A released number is a gap of its own: gaps need not be merged to stay
    // disjoint.
    "CREATE FUNCTION serial_number_freed() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN"
    " PERFORM lock_serial_range(OLD.range);"
    " INSERT INTO serial_gaps VALUES(OLD.range, OLD.number, OLD.number);"
    " RETURN NULL; END $$;"
    "CREATE TRIGGER serial_numbers_freed AFTER DELETE ON serial_numbers FOR EACH ROW"
    " EXECUTE FUNCTION serial_number_freed();"
    "CREATE OR REPLACE FUNCTION reserve_numbers(p_range bytea, p_from bigint, p_largest bigint,"
    " p_sockets integer[], p_device bytea, p_programmer bytea, p_station text, p_token text,"
    " p_session bigint) RETURNS TABLE(run_id bigint, reserved bigint) LANGUAGE plpgsql AS $$"
    " DECLARE v_run bigint; v_candidate bigint := p_from; v_number bigint; v_socket integer;"
    " v_time text := to_char(clock_timestamp() AT TIME ZONE 'UTC',"
    " 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"');"
    " BEGIN"
    " PERFORM lock_serial_range(p_range);"
    " INSERT INTO serial_runs(station, token, session, started)"
    " VALUES(p_station, p_token, p_session, v_time) RETURNING id INTO v_run;"
    " FOREACH v_socket IN ARRAY p_sockets LOOP"
    " v_number := first_unused(p_range, v_candidate);"
    " IF v_number > p_largest THEN"
    " RAISE EXCEPTION 'no free serial number left' USING ERRCODE = 'VR001'; END IF;"
    " INSERT INTO serial_numbers VALUES(p_range, v_number, 'reserved', v_socket, p_device,"
    " p_programmer, p_station, v_time, v_run);"
    " run_id := v_run; reserved := v_number; RETURN NEXT; v_candidate := v_number + 1;"
    " END LOOP; END $$;";

const char* const kSchemaSteps[] = {kCreateVersion1, kVersion1To2};
static_assert(std::size(kSchemaSteps) == CPostgresStationDatabase::kSchemaVersion);

}  // namespace

namespace postgres {

const char* SchemaStep(int64_t version) {
    return kSchemaSteps[version];
}

}  // namespace postgres
