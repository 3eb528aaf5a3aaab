// Connection strings come from the registry store and the connection dialog: any bytes must give a
// ConnectionString or a DbError, and what parses must read back the same after toString().
#include "db/connection_string.h"
#include "db/db_error.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        const auto cs = qlkb::db::ConnectionString::parse(text);
        const auto again = qlkb::db::ConnectionString::parse(cs.toString(), cs.toString().size() + 1);
        if (again.entries() != cs.entries())
            std::abort();
    } catch (const qlkb::db::DbError &) {
    }
    return 0;
}
