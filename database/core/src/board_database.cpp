#include "database_core/board_database.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qlkb::boarddb {

namespace fs = std::filesystem;

namespace {

void removeWithCompanions(const std::string &file)
{
    std::error_code ec;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(file + suffix, ec);
}

db::ConnectionString connectionTo(const std::string &file)
{
    db::ConnectionString cs;
    cs.set("Provider", "SQLite");
    cs.set("Data Source", file);
    return cs;
}

} // namespace

void createBoardDatabase(const std::string &path, const CreateOptions &options)
{
    std::error_code ec;
    if (fs::exists(path, ec) && !options.overwrite)
        throw db::DbError(db::ErrorKind::Usage, "database file already exists: " + path);
    if (options.sampleOrders < 0)
        throw db::DbError(db::ErrorKind::Usage, "the number of sample orders must not be negative");

    const std::string temp = path + ".new-" + std::to_string(::getpid());
    removeWithCompanions(temp);
    try {
        {
            std::ofstream create(temp, std::ios::binary);
            if (!create)
                throw db::DbError(db::ErrorKind::Usage, "cannot write " + temp);
        }
        {
            db::Database database(connectionTo(temp));
            database.execute(schemaSql());
            // A page cache large enough for the indexes of many orders, so that the one transaction of
            // the sample orders does not spill the same pages to the log again and again.
            database.execute("PRAGMA cache_size = -65536");
            if (options.sampleOrders > 0)
                insertSampleOrders(database, options.sampleOrders);
            // Fold the log into the main file so the database is one self-contained file.
            database.execute("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        // A log left by the replaced database would be replayed into the new one: remove it first.
        removeWithCompanions(path);
        fs::rename(temp, path);
    } catch (...) {
        removeWithCompanions(temp);
        throw;
    }
}

} // namespace qlkb::boarddb
