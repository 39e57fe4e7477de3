// The statements both halves of the PostgreSQL station database send: results
// owned and read, values bound with their types.
#pragma once

#include <libpq-fe.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace postgres {

// The parameter types the statements bind.
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kText = 25;
constexpr Oid kInt4Array = 1007;

struct Result {
    explicit Result(PGresult* r) : result(r) {}
    ~Result() { PQclear(result); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    bool Ok() const {
        const ExecStatusType status = PQresultStatus(result);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }
    int Rows() const { return PQntuples(result); }
    bool Null(int row, int column) const { return PQgetisnull(result, row, column) != 0; }
    std::string Text(int row, int column) const {
        return std::string(PQgetvalue(result, row, column),
                           static_cast<size_t>(PQgetlength(result, row, column)));
    }
    int64_t Int(int row, int column) const {
        return std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
    }
    // bytea comes back in its hex form: \x followed by two digits a byte.
    std::string Bytes(int row, int column) const {
        const char* hex = PQgetvalue(result, row, column);
        const size_t length = static_cast<size_t>(PQgetlength(result, row, column));
        auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        std::string bytes;
        bytes.reserve(length / 2);
        for (size_t i = 2; i + 1 < length; i += 2)
            bytes += static_cast<char>(digit(hex[i]) << 4 | digit(hex[i + 1]));
        return bytes;
    }
    PGresult* result;
};

// The values of one statement, each bound with its type: bytea in binary form
// (the bytes as they are), numbers and names in text form.
class Params {
public:
    Params& Bytes(const std::string& value) { return Add(value, kBytea, 1); }
    Params& Text(const std::string& value) { return Add(value, kText, 0); }
    Params& Int(int64_t value) { return Add(std::to_string(value), kInt8, 0); }
    // An integer[] in its text form: {1,2,3}.
    Params& IntArray(const std::string& value) { return Add(value, kInt4Array, 0); }
    Params& NullInt() { return Null(kInt8); }
    Params& NullText() { return Null(kText); }
    PGresult* Exec(PGconn* connection, const std::string& sql) const {
        std::vector<const char*> values;
        for (size_t i = 0; i < m_values.size(); ++i)
            values.push_back(m_null[i] ? nullptr : m_values[i].data());
        return PQexecParams(connection, sql.c_str(), static_cast<int>(m_values.size()),
                            m_types.data(), values.data(), m_lengths.data(), m_formats.data(), 0);
    }

private:
    Params& Null(Oid type) {
        Add({}, type, 0);
        m_null.back() = true;
        return *this;
    }
    Params& Add(std::string value, Oid type, int format) {
        m_lengths.push_back(static_cast<int>(value.size()));
        m_values.push_back(std::move(value));
        m_types.push_back(type);
        m_formats.push_back(format);
        m_null.push_back(false);
        return *this;
    }
    std::vector<std::string> m_values;
    std::vector<Oid> m_types;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
    std::vector<bool> m_null;
};

inline std::string FirstLine(const char* message) {
    std::string text = message ? message : "";
    if (const size_t end = text.find('\n'); end != std::string::npos)
        text.resize(end);
    return text;
}

inline int64_t Clamped(uint64_t value) {
    return static_cast<int64_t>(std::min<uint64_t>(value, INT64_MAX));
}

// For the statements whose outcome changes nothing: a ROLLBACK on a way out, the
// end of a read-only transaction.
inline void ExecDiscarding(PGconn* connection, const char* sql) {
    PQclear(PQexec(connection, sql));
}

}  // namespace postgres
