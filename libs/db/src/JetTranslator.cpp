/*
 * Passes Jet SQL text through unchanged, after refusing text longer than maxSize with an
 * InputTooLarge error. translateJet only forwards to the uncached form.
 */
#include "db/JetTranslator.h"

#include "db/DbError.h"

namespace qlkb::db {

std::string translateJetUncached(std::string_view jetSql, std::size_t maxSize)
{
    if (jetSql.size() > maxSize)
        throw DbError(ErrorKind::InputTooLarge, "SQL text longer than " + std::to_string(maxSize) + " bytes");
    return std::string(jetSql);
}

std::string translateJet(std::string_view jetSql, std::size_t maxSize)
{
    return translateJetUncached(jetSql, maxSize);
}

} // namespace qlkb::db
