/*
 * Holds one SQLite statement from its preparation to its finalising: the caller tests it for a
 * failed prepare, binds parameters from 1, steps stmt itself and reads columns from 0.
 */
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

// Statements are short-lived: each is prepared, run and finalised in one call.
struct CSqliteStatement {
    CSqliteStatement() = default;
    CSqliteStatement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            stmt = nullptr;
    }
    ~CSqliteStatement() { sqlite3_finalize(stmt); }
    // A copy would finalise the same statement twice.
    CSqliteStatement(const CSqliteStatement&) = delete;
    CSqliteStatement& operator=(const CSqliteStatement&) = delete;
    explicit operator bool() const { return stmt != nullptr; }
    void Bind(int index, const std::string& text) {
        // SQLite takes its own copy, so text may be gone before the step.
        sqlite3_bind_text(stmt, index, text.c_str(), -1, SQLITE_TRANSIENT);
    }
    void Bind(int index, int64_t value) { sqlite3_bind_int64(stmt, index, value); }
    void BindNull(int index) { sqlite3_bind_null(stmt, index); }
    std::string Text(int column) const {
        const unsigned char* text = sqlite3_column_text(stmt, column);
        // A NULL column comes back as an empty string, like an empty text.
        return text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_stmt* stmt = nullptr;
};
