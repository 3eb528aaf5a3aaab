/*
 * Checks that connection strings are parsed into provider and data source and that toString parses
 * back to the same entries. Also checks that malformed or oversized input is refused with a
 * DbError of the matching kind.
 */
#include "db/connection_string.h"
#include "db/db_error.h"

#include <gtest/gtest.h>

using namespace qlkb::db;

TEST(ConnectionString, ReadsKeysInAnyCaseAndOrderWithQuotedValues)
{
    struct Case
    {
        const char *text;
        const char *provider;
        const char *source;
    };
    const Case cases[] = {
        {"Provider=SQLite;Data Source=QLBillboard.db", "SQLite", "QLBillboard.db"},
        {"data source = 'a;b=c.db' ; PROVIDER = SQLite ;", "SQLite", "a;b=c.db"},
        {"Provider=SQLite;Data Source=\"it''s \"\"x\"\".db\"", "SQLite", "it''s \"x\".db"},
        {"Provider=SQLite;Data Source='it''s.db'", "SQLite", "it's.db"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source='QLBillboard.mdb';Persist Security Info=False;"
         "Jet OLEDB:Database Password=''",
         "Microsoft.Jet.OLEDB.4.0", "QLBillboard.mdb"},
        {"Data Source=a.db;Data Source=b.db", "", "b.db"},
        {";;", "", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        const auto cs = ConnectionString::parse(c.text);
        EXPECT_EQ(cs.provider(), c.provider) << c.text;
        EXPECT_EQ(cs.dataSource(), c.source) << c.text;
        // toString must produce text that parses back to the same entries.
        EXPECT_EQ(ConnectionString::parse(cs.toString()).entries(), cs.entries()) << c.text;
    }
}

TEST(ConnectionString, RefusesGarbageWithAClearError)
{
    // Refused inputs: a key without '=', an empty key, an unclosed quote, and text after a closing
    // quote.
    for (const char *text : {"Provider", "=x", "Data Source='open", "Data Source='a'b"}) {
        try {
            ConnectionString::parse(text);
            ADD_FAILURE() << text;
        } catch (const DbError &e) {
            EXPECT_EQ(e.kind(), ErrorKind::BadConnectionString) << text;
        }
    }
    try {
        // Over-long input is reported as InputTooLarge, not as a bad connection string.
        ConnectionString::parse(std::string(5000, 'a'));
        ADD_FAILURE();
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), ErrorKind::InputTooLarge);
    }
}
