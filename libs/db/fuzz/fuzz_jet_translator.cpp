// SQL texts come from every client: any bytes must translate (or be refused as too large) without a
// crash, and the cached translation must equal the uncached one.
#include "db/db_error.h"
#include "db/jet_translator.h"
#include "db/value.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        const std::string uncached = qlkb::db::translateJetUncached(text, 64 * 1024);
        if (qlkb::db::translateJet(text, 64 * 1024) != uncached)
            std::abort();
    } catch (const qlkb::db::DbError &e) {
        if (e.kind() != qlkb::db::ErrorKind::InputTooLarge)
            std::abort();
    }
    // Stored date-times are read back from the same bytes.
    if (auto d = qlkb::db::DateTime::parse(text); d && !d->isValid())
        std::abort();
    return 0;
}
