/*
 * Checks the text forms the identity data is stored in. A password is stored as Base64 of its GBK
 * bytes and compared by passwordMatches on the decoded bytes. A field list is a leading semicolon
 * followed by each name, prefixed with its GBK byte length and a colon.
 */
#include "board_core/identity_codec.h"

#include <gtest/gtest.h>

using namespace qlkb::board;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(IdentityCodec, PasswordsAreBase64OfTheirGbkBytes)
{
    const struct
    {
        const char *password;
        const char *stored;
    } cases[] = {
        {"864", "ODY0"}, {"qinglanyun", "cWluZ2xhbnl1bg=="}, {"", ""}, {"密码", "w9zC6w=="}, // GBK C3DC C2EB
        {"a'b", "YSdi"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(encodePassword(u(c.password)), QString::fromLatin1(c.stored)) << c.password;
        EXPECT_TRUE(passwordMatches(QString::fromLatin1(c.stored), u(c.password))) << c.password;
    }
}

// Stored and entered bytes must match exactly once trailing zero bytes are dropped from the stored
// side; letter case and blanks count.
TEST(IdentityCodec, CheckComparesTheDecodedBytesExactly)
{
    const struct
    {
        const char *name;
        QString stored;
        const char *entered;
        bool matches;
    } cases[] = {
        {"right password", QStringLiteral("ODY0"), "864", true},
        {"wrong password", QStringLiteral("ODY0"), "865", false},
        {"letter case counts", QStringLiteral("cWluZ2xhbnl1bg=="), "QINGLANYUN", false},
        {"trailing blank counts", QStringLiteral("ODY0"), "864 ", false},
        {"trailing zero bytes are dropped", QString::fromLatin1(QByteArray("864\0\0", 5).toBase64()), "864",
         true},
        {"null holds the empty password", QString(), "", true},
        {"empty holds the empty password", QStringLiteral(""), "", true},
        {"empty is not any other password", QString(), "864", false},
        {"only zero bytes hold the empty password", QStringLiteral("AAA="), "", true},
        {"Chinese password", QStringLiteral("w9zC6w=="), "密码", true},
        {"Chinese password, another character", QStringLiteral("w9zC6w=="), "密玛", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(passwordMatches(c.stored, u(c.entered)), c.matches) << c.name;
}

TEST(IdentityCodec, PasswordsRoundTrip)
{
    // The list includes characters outside GBK and every quoting sign. Whatever the encoding does
    // with them, each result must still match its own password and hold no single quote.
    for (const char *password : {"864", "", "qinglanyun", "密码123", "Pa ss:;'\"/+=", "𠀀 beyond GBK"}) {
        const QString stored = encodePassword(u(password));
        EXPECT_TRUE(passwordMatches(stored, u(password))) << password;
        EXPECT_FALSE(stored.contains(QLatin1Char('\''))) << password;
    }
}

// A Chinese character counts two bytes here, so 订单编号 gives 8, 文本字段1 gives 4 × 2 + 1 = 9 and 工序9
// gives 5.
TEST(IdentityCodec, FieldListsCountGbkBytes)
{
    const struct
    {
        QStringList names;
        const char *text;
    } cases[] = {
        {{}, ""},
        {{u("订单编号"), u("客户")}, ";8:订单编号4:客户"},
        {{u("文本字段1")}, ";9:文本字段1"},
        {{QStringLiteral("id"), u("工序9")}, ";2:id5:工序9"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(encodeFieldList(c.names), u(c.text)) << c.text;
        EXPECT_EQ(decodeFieldList(u(c.text)), c.names) << c.text;
    }
}

// Decoding keeps the entries read before the first broken one and drops that one and everything
// after. Text not starting with a semicolon gives no names.
TEST(IdentityCodec, FieldListReadingStopsAtABrokenEntry)
{
    const struct
    {
        const char *text;
        QStringList names;
    } cases[] = {
        {"订单编号", {}},                       // no leading ";"
        {";8:订单编号x:客户", {u("订单编号")}}, // no length
        {";8:订单编号9:客户", {u("订单编号")}}, // longer than the rest
        {";4:客户4", {u("客户")}},              // no ":"
        {";0:", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeFieldList(u(c.text)), c.names) << c.text;
}

} // namespace
