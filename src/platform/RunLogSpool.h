#pragma once

// The spool's records: how a finished command's rows are kept in a spool file
// until they are moved into the station database, and read back from it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "serialisation/StationDatabase.h"

// A row's fields where they already are: in a spool's bytes, or in a CLogRow.
// Rows go into the file from here, so that the rows of a spool are never copied.
struct CLogRowView {
    std::string_view time, kind, text, profile, port, devicePath, model, programmerSerial, device,
        dataFile, operatorName, workOrder, name, statusText, caption, buttons, answer, serials,
        imagePath, imageSha256, checksum, station;
    unsigned command = 0;
    bool hasStatus = false;
    uint16_t status = 0;
    uint16_t occupiedSockets = 0;
    uint16_t failedSockets = 0;
    uint64_t imageSize = 0;

    CLogRowView() = default;
    explicit CLogRowView(const CLogRow& row);
};

// The record numbered number of one command's rows into record, whose buffer is
// kept from command to command.
void SpoolRecord(std::string& record, uint64_t number, const std::vector<CLogRow>& rows);

// The rows of the whole records of a spool numbered above after, as views into
// it; last is the highest number read (after when none is). The reading ends at
// the first record cut short.
std::vector<CLogRowView> SpooledRows(std::string_view spool, uint64_t after, uint64_t& last);
