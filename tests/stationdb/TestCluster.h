#pragma once

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

// The throwaway PostgreSQL cluster of the tests: the one ctest's fixture
// started (VANTOR_TEST_PG_DIR), else one of this process's own, made by the
// same script and stopped when the tests end.
class CTestCluster {
public:
    // The cluster's directory, or "" when no server can be had; then Reason()
    // says why, for the skip.
    static const std::string& Dir() {
        static CTestCluster cluster;
        return cluster.m_dir;
    }
    static const std::string& Reason() {
        Dir();
        return ReasonText();
    }
    // A connection string for a new, empty database of its own.
    static std::string NewDatabase() {
        static int counter = 0;
        const std::string name =
            "vantor_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        Admin("DROP DATABASE IF EXISTS " + name);
        Admin("CREATE DATABASE " + name);
        return Connection(name);
    }
    static std::string Connection(const std::string& database,
                                  const std::string& user = "postgres") {
        return "host=" + Dir() + "/socket dbname=" + database + " user=" + user;
    }
    // Runs sql as the superuser in database; the first line of the error, or "".
    static std::string Admin(const std::string& sql, const std::string& database = "postgres") {
        PGconn* conn = PQconnectdb(Connection(database).c_str());
        // "does not exist, skipping" and the like: nothing a test or bench reads.
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        std::string error;
        if (PQstatus(conn) != CONNECTION_OK) {
            error = PQerrorMessage(conn);
        } else {
            PGresult* r = PQexec(conn, sql.c_str());
            if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
                error = PQresultErrorMessage(r);
            PQclear(r);
        }
        PQfinish(conn);
        return error;
    }
    // The one value of sql's one row on connection; nullopt, with the server's
    // words in error, when the query fails or gives no single row.
    static std::optional<std::string> Value(const std::string& connection, const std::string& sql,
                                            std::string* error = nullptr) {
        PGconn* conn = PQconnectdb(connection.c_str());
        PGresult* r = PQexec(conn, sql.c_str());
        std::optional<std::string> value;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            value = PQgetvalue(r, 0, 0);
        else if (error)
            *error = PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(conn);
        return value;
    }
    // The script that starts, kills, resumes and stops a cluster.
    static int Script(const std::string& command, const std::string& dir) {
        const std::string line = std::string(VANTOR_SOURCE_DIR "/scripts/pg-test-cluster ") +
                                 command + " " + dir + " >/dev/null";
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    CTestCluster() {
        if (const char* given = std::getenv("VANTOR_TEST_PG_DIR")) {
            if (std::filesystem::exists(std::string(given) + "/socket/.s.PGSQL.5432"))
                m_dir = given;
            else
                ReasonText() = std::string("the tests' PostgreSQL cluster at ") + given +
                               " is not running (no server installed?)";
            return;
        }
        const std::string dir = "/tmp/vantor-pg-" + std::to_string(::getpid());
        const int status = Script("start", dir);
        if (status == 0) {
            m_dir = dir;
            m_own = true;
        } else {
            ReasonText() = status == 77 ? "no PostgreSQL server under /usr/lib/postgresql/*/bin"
                                        : "the tests' PostgreSQL cluster did not start";
        }
    }
    ~CTestCluster() {
        if (m_own)
            Script("stop", m_dir);
    }
    static std::string& ReasonText() {
        static std::string reason;
        return reason;
    }
    std::string m_dir;
    bool m_own = false;
};

#define SKIP_WITHOUT_CLUSTER()                      \
    do {                                            \
        if (CTestCluster::Dir().empty())            \
            GTEST_SKIP() << CTestCluster::Reason(); \
    } while (0)
