/*
 * Copies each song's title into a map under its path through a short-lived SQLite connection; a
 * failed open or prepare leaves the map empty.
 */
#include "IndexRows.h"

#include <sqlite3.h>

namespace tl::test {

std::map<std::string, std::string> IndexTitles(const std::filesystem::path& database,
                                               IndexOpen open) {
    std::map<std::string, std::string> rows;
    // With CREATE a missing file opens as an empty database, so preparing the query fails instead.
    const int flags = open == IndexOpen::ReadOnly ? SQLITE_OPEN_READONLY
                                                  : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.string().c_str(), &db, flags, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT path, title FROM songs", -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                rows[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] =
                    reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        sqlite3_finalize(s);
    }
    // Needed after a failed open too, which usually still yields a handle; an unfinalized
    // statement would make it refuse.
    sqlite3_close(db);
    return rows;
}

} // namespace tl::test
