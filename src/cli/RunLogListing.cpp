/*
 * Lists run-log rows as tab-separated text on a stream or as a CSV file. Both forms take the
 * column names from one table and the values from one lookup by column index, so the order of the
 * two must agree. The database hands each row to a callback, which drops other stations' rows and
 * writes the rest straight away, without collecting the log in memory. A CSV meant for an ordinary
 * file is built under a temporary name and renamed once it is complete.
 */
#include "cli/RunLogListing.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/RunLog.h"
#include "app/RunOptions.h"
#include "cli/StandardStreams.h"
#include "common/ExitStatus.h"
#include "serialisation/StationDatabase.h"

// The position of a name here is the column number that LogField switches on. A column added or
// moved in one place must be added or moved in the other, or values appear under the wrong
// heading.
const char* const kLogColumnNames[] = {"time",
                                       "kind",
                                       "profile",
                                       "port",
                                       "device_path",
                                       "model",
                                       "programmer_serial",
                                       "device",
                                       "data_file",
                                       "operator",
                                       "work_order",
                                       "command",
                                       "name",
                                       "status",
                                       "status_text",
                                       "occupied_sockets",
                                       "failed_sockets",
                                       "serials",
                                       "image_path",
                                       "image_size",
                                       "image_sha256",
                                       "checksum",
                                       "caption",
                                       "buttons",
                                       "answer",
                                       "text",
                                       "station"};

// Taken from the array itself, so the loops over columns follow when a name is added. The size is
// known only in this file, as the header declares the array without one.
size_t LogColumnCount() {
    return sizeof kLogColumnNames / sizeof kLogColumnNames[0];
}

namespace {

// At least two hex digits, more when higher sockets are set: 0x05 gives "05" and 0x0100 gives
// "100". The buffer holds the four digits a 16-bit mask can need.
std::string Mask(uint16_t mask) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", mask);
    return text;
}

}  // namespace

// Blank stands for "does not apply". Number, mask and size columns need a rule for it, since 0 may
// be either a real value or a missing one; a column beyond the last gives an empty string.
std::string LogField(const CLogRow& row, size_t column) {
    const bool end = row.hasStatus;
    switch (column) {
        case 0:
            return row.time;
        case 1:
            return row.kind;
        case 2:
            return row.profile;
        case 3:
            return row.port;
        case 4:
            return row.devicePath;
        case 5:
            return row.model;
        case 6:
            return row.programmerSerial;
        case 7:
            return row.device;
        case 8:
            return row.dataFile;
        case 9:
            return row.operatorName;
        case 10:
            return row.workOrder;
        case 11:
            return row.command ? std::to_string(row.command) : "";
        case 12:
            return row.name;
        case 13:
            // Status 0 is a real result, so the row's flag decides whether to print it, not the
            // value.
            return end ? std::to_string(row.status) : "";
        case 14:
            return row.statusText;
        case 15:
            return row.occupiedSockets ? Mask(row.occupiedSockets) : "";
        case 16:
            return row.failedSockets ? Mask(row.failedSockets) : "";
        case 17:
            return row.serials;
        case 18:
            return row.imagePath;
        case 19:
            // The path tells whether there was an image, so an image of 0 bytes still shows its
            // size.
            return row.imagePath.empty() ? "" : std::to_string(row.imageSize);
        case 20:
            return row.imageSha256;
        case 21:
            return row.checksum;
        case 22:
            return row.caption;
        case 23:
            return row.buttons;
        case 24:
            return row.answer;
        case 25:
            return row.text;
        case 26:
            return row.station;
    }
    return "";
}

// For example, the text 5" reel becomes "5"" reel". The test for empty text comes first because
// front() and back() need at least one character.
std::string CsvField(const std::string& text) {
    const bool quoted = text.find_first_of(",\"\r\n") != std::string::npos ||
                        (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quoted)
        return text;
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + "\"";
}

namespace {

// Writes the rows to path as CSV through a file beside it, so that a failed
// export never leaves half a file where a whole one was.
int WriteCsv(CStationDatabase& database, const std::string& since, const std::string& station,
             const std::string& path, FILE* err) {
    struct stat status {};
    const bool toOutput = IsStandardStream(path);
    // A path that stat cannot find counts as regular, as fopen will create it. Only regular files
    // take the detour through ".part"; renaming over a pipe or a device would replace it instead
    // of writing to it.
    const bool regular =
        !toOutput && (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode));
    // A pipe or a terminal given as the file is written straight.
    const std::string temporary = toOutput ? "standard output" : regular ? path + ".part" : path;
    // For standard output the temporary name serves only the messages; nothing is opened, and the
    // stream is not closed later.
    FILE* file = toOutput ? stdout : std::fopen(temporary.c_str(), "w");
    if (!file) {
        std::fprintf(err, "vantor-batch: cannot write %s: %s\n", EscapedField(temporary).c_str(),
                     std::strerror(errno));
        return kExitFailure;
    }
    auto line = [file](const std::string& text) { std::fputs(text.c_str(), file); };
    std::string header;
    for (size_t c = 0; c < LogColumnCount(); ++c)
        header += std::string(c ? "," : "") + kLogColumnNames[c];
    line(header + "\r\n");
    const bool read = database.ReadLog(since, [&](const CLogRow& row) {
        if (!station.empty() && row.station != station)
            return true;
        std::string text;
        for (size_t c = 0; c < LogColumnCount(); ++c)
            text += (c ? "," : "") + CsvField(LogField(row, c));
        line(text + "\r\n");
        // The stream's error flag stays set once a write fails, so the result also covers the
        // header and earlier rows.
        return std::ferror(file) == 0;
    });
    // Buffered data may fail only when flushed, so success is judged after the flush. errno is
    // saved at once because the later calls can change it.
    const bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
    const int error = errno;
    const bool closed = toOutput || std::fclose(file) == 0;
    if (!read || !written || !closed) {
        // Only the ".part" file is removed. The file at path has not been touched yet and keeps
        // its earlier content.
        if (regular)
            (void)std::remove(temporary.c_str());  // the failure told is the write's
        if (!read)
            std::fprintf(err, "vantor-batch: %s\n", database.Error().c_str());
        else
            std::fprintf(err, "vantor-batch: cannot write %s: %s\n",
                         EscapedField(temporary).c_str(), std::strerror(error));
        return kExitFailure;
    }
    // Both names are in the same directory, so the rename stays on one file system and replaces
    // the old file in one step.
    if (regular && std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(err, "vantor-batch: cannot rename %s to %s: %s\n",
                     EscapedField(temporary).c_str(), EscapedField(path).c_str(),
                     std::strerror(errno));
        (void)std::remove(temporary.c_str());  // the failure told is the rename's
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace

// The time is checked before any output, so wrong usage prints no header. With a CSV path nothing
// goes to out unless that path names standard output itself.
int ListRunLog(const CLogListingOptions& options, CStationDatabase& database, FILE* out,
               FILE* err) {
    std::string since;
    if (options.since) {
        const std::optional<std::string> time = LogTimeOf(*options.since);
        if (!time) {
            std::fprintf(err,
                         "vantor-batch: --log-since needs an ISO 8601 date or date-time in UTC "
                         "(2026-12-18 or 2026-12-18T10:15:00), not '%s' (see 'vantor-batch "
                         "--help')\n",
                         EscapedField(*options.since).c_str());
            return kExitUsage;
        }
        since = *time;
    }
    if (!options.csvPath.empty())
        return WriteCsv(database, since, options.station, options.csvPath, err);
    std::string header;
    for (size_t c = 0; c < LogColumnCount(); ++c)
        header += std::string(c ? "\t" : "") + kLogColumnNames[c];
    std::fputs((header + "\n").c_str(), out);
    const bool read = database.ReadLog(since, [&](const CLogRow& row) {
        if (!options.station.empty() && row.station != options.station)
            return true;
        std::string text;
        for (size_t c = 0; c < LogColumnCount(); ++c)
            text += (c ? "\t" : "") + EscapedField(LogField(row, c));
        text += "\n";
        // fputs reports a failed write with a negative value, which makes the callback return
        // false.
        return std::fputs(text.c_str(), out) >= 0;
    });
    if (!read) {
        std::fprintf(err, "vantor-batch: %s\n", database.Error().c_str());
        return kExitFailure;
    }
    // A failure may show only at the flush, or may have been recorded by an earlier write; both
    // are checked before success is reported.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "vantor-batch: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return kExitFailure;
    }
    return kExitSuccess;
}
