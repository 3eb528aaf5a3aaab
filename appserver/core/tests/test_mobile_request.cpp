/*
 * Checks how mobile client requests become a MobileRequest. parseTcpRequest reads one JSON object
 * holding a "call" name and an optional "_parameters" array. parseHttpRequest takes the call and
 * its leading arguments from path segments and appends the body's "_parameters" after them.
 * Malformed input must throw RequestError. The readers text, integer and json are checked on mixed
 * argument values.
 */
#include "appserver_core/mobile_request.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qlkb::appserver;

TEST(MobileRequest, TcpRequestsParseOrGiveAClearError)
{
    const struct
    {
        const char *json;
        const char *call; // null: RequestError whose message contains `error`
        const char *error;
        // The number of arguments expected on success.
        int arguments;
    } cases[] = {
        {R"({"call":"AS_GetProviderNames"})", "AS_GetProviderNames", nullptr, 0},
        {R"({"call":"TServerMethods1.AS_GetRecords","_parameters":["dsp1",-1,0,"select 1",[]]})",
         "AS_GetRecords", nullptr, 5},
        {R"({"call":"tservermethods1.AS_Execute","_parameters":null})", "AS_Execute", nullptr, 0},
        {R"({"call":"AS_GetRecords",)", nullptr, "not valid JSON", 0},
        {R"(["AS_GetRecords"])", nullptr, "not a JSON object", 0},
        {R"({"_parameters":[]})", nullptr, "\"call\"", 0},
        {R"({"call":7})", nullptr, "\"call\"", 0},
        {R"({"call":"AS_GetRecords","_parameters":{"a":1}})", nullptr, "must be an array", 0},
        {"", nullptr, "not valid JSON", 0},
        {R"({"call":"x"} {"call":"y"})", nullptr, "not valid JSON", 0},
    };
    // Passing cases show a "TServerMethods1." prefix dropped whatever its letter case, and a null
    // "_parameters" giving no arguments.
    for (const auto &c : cases) {
        if (c.call) {
            const MobileRequest r = parseTcpRequest(c.json);
            EXPECT_EQ(r.call.toStdString(), c.call) << c.json;
            EXPECT_EQ(r.arguments.size(), c.arguments) << c.json;
        } else {
            try {
                parseTcpRequest(c.json);
                // ADD_FAILURE records the failure without stopping, so the remaining cases still
                // run.
                ADD_FAILURE() << "accepted: " << c.json;
            } catch (const RequestError &e) {
                // The message only has to contain the expected fragment, not equal it.
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
        }
    }
}

TEST(MobileRequest, DeepNestingIsRefusedBeforeParsing)
{
    // 100000 nested arrays must be refused with a RequestError.
    const QByteArray deep =
        R"({"call":"x","_parameters":)" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    EXPECT_THROW(parseTcpRequest(deep), RequestError);
    // Brackets inside strings are no nesting.
    const QByteArray quoted = R"({"call":"x","_parameters":[")" + QByteArray(5000, '[') + R"("]})";
    // The 5000 brackets sit inside one string, so they make exactly one argument.
    EXPECT_EQ(parseTcpRequest(quoted).arguments.size(), 1);
}

TEST(MobileRequest, HttpPathSegmentsAreDecodedAndBodyArgumentsFollow)
{
    // Path segments give the call and arguments 0 and 1; the body's three parameters follow as 2
    // to 4, five in all.
    const MobileRequest r = parseHttpRequest(
        {"AS_GetRecords", "dsp1", "-1"}, R"({"_parameters":[0,"select * from abc where 客户 = 'a/b'",[]]})");
    EXPECT_EQ(r.call, QStringLiteral("AS_GetRecords"));
    ASSERT_EQ(r.arguments.size(), 5);
    EXPECT_EQ(r.text(0), QStringLiteral("dsp1"));
    EXPECT_EQ(r.integer(1, 0), -1);
    EXPECT_EQ(r.integer(2, 5), 0);
    EXPECT_EQ(r.text(3), QStringLiteral("select * from abc where 客户 = 'a/b'"));
    EXPECT_TRUE(r.json(4).isArray());

    // Segments are percent-decoded as UTF-8: %E5%AE%A2 becomes 客 and %2F a slash inside one
    // argument; the last segment decodes to JSON text that json() parses.
    const MobileRequest encoded =
        parseHttpRequest({"AS_Execute", "dsp2", "select%20%E5%AE%A2%2F1", "%5B%7B%22value%22%3A1%7D%5D"}, {});
    EXPECT_EQ(encoded.text(1), QStringLiteral("select 客/1"));
    EXPECT_EQ(encoded.json(2).toArray().at(0).toObject().value("value").toInt(), 1);

    // A lone %, a single hex digit, non-hex digits and invalid UTF-8 must each throw.
    for (const QByteArray &bad : {QByteArray("%"), QByteArray("%4"), QByteArray("%zz"), QByteArray("%FF%FE")})
        EXPECT_THROW(parseHttpRequest({"AS_Execute", bad}, {}), RequestError) << bad.toStdString();
    EXPECT_THROW(parseHttpRequest({"AS_Execute"}, "[1,2]"), RequestError);
    EXPECT_THROW(parseHttpRequest({""}, {}), RequestError);
}

TEST(MobileRequest, ArgumentReaders)
{
    MobileRequest r;
    r.call = QStringLiteral("AS_GetRecords");
    r.arguments = QJsonArray{
        QStringLiteral(" 12 "), 3.5,      QStringLiteral("abc"), QJsonValue::Null, QStringLiteral("{\"a\":"),
        QStringLiteral("[1]"),  QString()};
    // " 12 " is trimmed to 12; 3.5 and "abc" are refused, while null and an index past the end
    // give the default.
    EXPECT_EQ(r.integer(0, 0), 12);
    EXPECT_THROW(r.integer(1, 0), RequestError);
    EXPECT_THROW(r.integer(2, 0), RequestError);
    EXPECT_EQ(r.integer(3, 9), 9);
    EXPECT_EQ(r.integer(99, -1), -1);
    EXPECT_EQ(r.text(1), QStringLiteral("3.5"));
    EXPECT_EQ(r.text(3), QString());
    // json parses string arguments: cut-off text throws, an empty string or missing index gives
    // null.
    EXPECT_THROW(r.json(4), RequestError);
    EXPECT_TRUE(r.json(5).isArray());
    EXPECT_TRUE(r.json(6).isNull());
    EXPECT_TRUE(r.json(42).isNull());
}
