#include "platform/RunLogSpool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace {

// A spool record: kSpoolMagic, the payload's length and its FNV-1a hash, then the
// payload: the record's number and one command's rows, each field in the order
// EachField gives, every number and text length seven bits a byte (most fields
// are short or empty: eight bytes each made the spool three times its rows). A
// record cut short by a killed write, or garbage after an operating-system
// crash, fails its length or hash and ends the spool's reading.
constexpr uint32_t kSpoolMagic = 0x324c5256;  // "VRL2"

template <typename Row, typename Visit>
void EachField(Row& row, Visit&& visit) {
    for (auto* text : {&row.time,     &row.kind,       &row.text,         &row.profile,
                       &row.port,     &row.devicePath, &row.model,        &row.programmerSerial,
                       &row.device,   &row.dataFile,   &row.operatorName, &row.workOrder,
                       &row.name,     &row.statusText, &row.caption,      &row.buttons,
                       &row.answer,   &row.serials,    &row.imagePath,    &row.imageSha256,
                       &row.checksum, &row.station})
        visit(*text);
    visit(row.command);
    visit(row.hasStatus);
    visit(row.status);
    visit(row.occupiedSockets);
    visit(row.failedSockets);
    visit(row.imageSize);
}

template <typename Field>
constexpr bool kIsText = std::is_same_v<std::decay_t<Field>, std::string> ||
                         std::is_same_v<std::decay_t<Field>, std::string_view>;

// FNV-1a over eight bytes a step: it only has to tell a whole record from a torn
// one, and byte by byte it cost more than the record's write.
uint32_t Fnv1a(const char* data, size_t size) {
    uint64_t hash = 14695981039346656037ull;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        hash = (hash ^ word) * 1099511628211ull;
    }
    for (; i < size; ++i)
        hash = (hash ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

void PutNumber(std::string& out, uint64_t value) {
    for (; value >= 0x80; value >>= 7)
        out += static_cast<char>(value | 0x80);
    out += static_cast<char>(value);
}

// Reads one record at pos of the size bytes at spool, its rows as views into
// them; false at the end or at a record cut short.
bool ReadSpoolRecord(const char* spool, size_t size, size_t& pos, uint64_t& number,
                     std::vector<CLogRowView>& rows) {
    uint32_t header[3];
    if (size - pos < sizeof header)
        return false;
    std::memcpy(header, spool + pos, sizeof header);
    const size_t start = pos + sizeof header;
    if (header[0] != kSpoolMagic || size - start < header[1] ||
        Fnv1a(spool + start, header[1]) != header[2])
        return false;
    const size_t end = start + header[1];
    size_t at = start;
    bool whole = true;
    auto take = [&](uint64_t& value) {
        value = 0;
        for (int shift = 0; whole; shift += 7) {
            whole = at < end && shift < 64;
            if (!whole)
                break;
            const auto byte = static_cast<unsigned char>(spool[at++]);
            value |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if (byte < 0x80)
                break;
        }
    };
    uint64_t count = 0;
    take(number);
    take(count);
    const size_t first = rows.size();
    for (uint64_t i = 0; whole && i < count; ++i) {
        CLogRowView row;
        EachField(row, [&](auto& field) {
            uint64_t value = 0;
            take(value);
            if constexpr (kIsText<decltype(field)>) {
                whole = whole && end - at >= value;
                if (whole) {
                    field = std::string_view(spool + at, value);
                    at += value;
                }
            } else {
                field = static_cast<std::decay_t<decltype(field)>>(value);
            }
        });
        rows.push_back(row);
    }
    if (!whole)
        rows.resize(first);
    pos = end;
    return whole;
}

}  // namespace

CLogRowView::CLogRowView(const CLogRow& row)
    : command(row.command),
      hasStatus(row.hasStatus),
      status(row.status),
      occupiedSockets(row.occupiedSockets),
      failedSockets(row.failedSockets),
      imageSize(row.imageSize) {
    std::array<std::string_view, 22> texts;
    size_t i = 0;
    EachField(row, [&texts, &i](const auto& field) {
        if constexpr (kIsText<decltype(field)>)
            texts.at(i++) = field;
    });
    i = 0;
    EachField(*this, [&texts, &i](auto& field) {
        if constexpr (kIsText<decltype(field)>)
            field = texts.at(i++);
    });
}

void SpoolRecord(std::string& record, uint64_t number, const std::vector<CLogRow>& rows) {
    // The header's place first, filled in once the payload is known.
    uint32_t header[3] = {kSpoolMagic, 0, 0};
    record.assign(sizeof header, '\0');
    PutNumber(record, number);
    PutNumber(record, rows.size());
    for (const CLogRow& row : rows) {
        EachField(row, [&record](const auto& field) {
            if constexpr (kIsText<decltype(field)>) {
                PutNumber(record, field.size());
                record += field;
            } else {
                PutNumber(record, static_cast<uint64_t>(field));
            }
        });
    }
    header[1] = static_cast<uint32_t>(record.size() - sizeof header);
    header[2] = Fnv1a(record.data() + sizeof header, header[1]);
    std::memcpy(record.data(), header, sizeof header);
}

std::vector<CLogRowView> SpooledRows(std::string_view spool, uint64_t after, uint64_t& last) {
    std::vector<CLogRowView> rows;
    last = after;
    size_t pos = 0;
    uint64_t number = 0;
    for (;;) {
        const size_t before = rows.size();
        if (!ReadSpoolRecord(spool.data(), spool.size(), pos, number, rows))
            break;
        if (number <= after)
            rows.resize(before);
        last = std::max(last, number);
    }
    return rows;
}
