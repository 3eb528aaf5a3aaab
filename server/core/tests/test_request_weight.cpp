// What a waiting request is counted as, and the caps on what waits per connection and in all.
#include "request_weight.h"

#include <gtest/gtest.h>

using namespace qlkb;
using namespace qlkb::server;

TEST(RequestWeight, CountsTheDecodedTextsAndParametersNotTheWireBytes)
{
    const qint64 base = requestWeight(wire::Select{});
    const QString sql(1'000'000, u'x');
    // Text is held as UTF-16: twice its characters.
    EXPECT_GE(requestWeight(wire::Select{1, {}, sql, {}}) - base, 2 * sql.size());
    EXPECT_GE(requestWeight(wire::Execute{1, QStringLiteral("db"), sql, {}}) - base, 2 * sql.size());
    EXPECT_GE(requestWeight(wire::BlobFetch{1, {}, {}, {}, sql}) - base, 2 * sql.size());
    EXPECT_GE(requestWeight(wire::TransactionBegin{1, {}, sql}) - base, 2 * sql.size());
    EXPECT_GE(requestWeight(wire::MetaData{1, 3, {}, sql, {}}) - base, 2 * sql.size());

    // A null parameter is 7 bytes on the wire and a whole Param in memory.
    wire::ParamList nulls(65'535);
    const qint64 nullParams = requestWeight(wire::Select{1, {}, {}, nulls}) - base;
    EXPECT_GE(nullParams, qint64(nulls.size()) * qint64(sizeof(wire::Param)));
    EXPECT_GE(requestWeight(wire::StoredProcedure{1, {}, {}, nulls, false}) - base, nullParams);
    EXPECT_GE(requestWeight(wire::Provider{1, {}, nulls}) - base, nullParams);

    // Parameter values and names are counted with what they own.
    wire::ParamList values{
        {QString(1000, u'n'), wire::ParamDirection::Input, {}, wire::Value::text(QString(5000, u't'))},
        {{}, wire::ParamDirection::Input, {}, wire::Value::bytes(QByteArray(7000, 'b'))},
    };
    EXPECT_GE(requestWeight(wire::Execute{1, {}, {}, values}) - base, 2 * 1000 + 2 * 5000 + 7000);
}

TEST(QueuedRequestBytes, EachConnectionAndAllTogetherStayUnderTheirCaps)
{
    QueuedRequestBytes q(100, 250);
    using V = QueuedRequestBytes::Verdict;

    EXPECT_EQ(q.take(1, 60), V::Taken);
    EXPECT_EQ(q.take(1, 40), V::Taken); // up to the connection's cap exactly
    EXPECT_EQ(q.take(1, 1), V::OverConnectionCap);
    EXPECT_EQ(q.of(1), 100) << "a refused request is not counted";

    EXPECT_EQ(q.take(2, 100), V::Taken);
    EXPECT_EQ(q.take(3, 60), V::OverTotalCap) << "250 would be passed by 260";
    EXPECT_EQ(q.of(3), 0);
    EXPECT_EQ(q.take(3, 50), V::Taken);
    EXPECT_EQ(q.total(), 250);

    // What leaves the queue makes room, for the same connection and for the others.
    q.release(1, 60);
    EXPECT_EQ(q.of(1), 40);
    EXPECT_EQ(q.take(3, 50), V::Taken);
    EXPECT_EQ(q.take(1, 60), V::OverTotalCap);

    // A connection that goes gives back all it had.
    q.forget(2);
    EXPECT_EQ(q.of(2), 0);
    EXPECT_EQ(q.total(), 140);
    EXPECT_EQ(q.take(1, 60), V::Taken);

    // A single request larger than a connection's cap never fits.
    EXPECT_EQ(q.take(9, 101), V::OverConnectionCap);
    EXPECT_EQ(q.total(), 200);
}
