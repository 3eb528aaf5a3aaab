// The providers of the server's database module and the parameter request, through a real QLKBServer
// process: on the board database, which lacks their tables, and after an administrator made them.
#include "server_process.h"
#include "test_support/session_waits.h"

#include "net/board_session.h"
#include "wire/passwords.h"
#include "wire/vocabulary.h"

#include <QTest>

using namespace qlkb;
using wire::Value;

namespace {

net::Reply run(net::BoardSession &s, quint32 id)
{
    return qlkb::test::waitForReply(s, id, 20000);
}

wire::Param item(const char *name, wire::FieldType type, Value value)
{
    return {QString::fromLatin1(name), wire::ParamDirection::Input, type, std::move(value)};
}

} // namespace

class TestServerProviders : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServerProcess> server;

private slots:
    void initTestCase()
    {
        server = std::make_unique<ServerProcess>();
        QVERIFY2(server->start(), qPrintable(server->error()));
    }

    void cleanupTestCase() { server.reset(); }

    // Runs first: the board database has none of the providers' tables.
    void withoutTheirTablesEveryRequestAnswersTheDatabasesError()
    {
        auto s = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*s, 20000));
        const struct
        {
            const char *name;
            quint32 (*send)(net::BoardSession &);
            const char *error;
        } cases[] = {
            {"open CustomerProvider", [](net::BoardSession &b) { return b.callProvider("CustomerProvider"); },
             "no such table: customers"},
            {"open OrderProvider", [](net::BoardSession &b) { return b.callProvider("orderprovider"); },
             "no such table: Orders"},
            {"open AstaProvider1", [](net::BoardSession &b) { return b.callProvider("AstaProvider1"); },
             "no such table: autoincTest"},
            {"params of CustParamProvider",
             [](net::BoardSession &b) { return b.fetchProviderParams("CustParamProvider"); },
             "no such table: customers"},
            {"parameter request", [](net::BoardSession &b) { return b.sendCodedParamList(1); },
             "no such table: customers"},
            {"unknown provider", [](net::BoardSession &b) { return b.callProvider("dsp1"); },
             "Provider not found: dsp1"},
            {"params of an unknown provider", [](net::BoardSession &b) { return b.fetchProviderParams("x"); },
             "Provider not found: x"},
        };
        for (const auto &c : cases) {
            const net::Reply r = run(*s, c.send(*s));
            QVERIFY2(!r.ok, c.name);
            QVERIFY2(r.error.contains(QString::fromLatin1(c.error), Qt::CaseInsensitive),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), r.error)));
        }
        // The connection goes on.
        QVERIFY(run(*s, s->select(QStringLiteral("select count(*) from qx"))).ok);
    }

    void withTheirTablesProvidersAnswerRowsAndParameters()
    {
        net::LoginData admin;
        admin.applicationName = QString::fromLatin1(wire::kAdminApplication);
        admin.userName = QString::fromLatin1(wire::kAdminUser);
        admin.password = QString::fromLatin1(wire::kAdminPassword);
        auto a = connectBoard(server->port(), admin);
        QVERIFY(qlkb::test::waitForLogin(*a, 20000));
        for (const char *sql : {"create table customers (CustNo integer, Company text)",
                                "insert into customers values (1, 'Alpha'), (2, 'Beta'), (3, 'Gamma')"}) {
            const net::Reply r = run(*a, a->execute(QString::fromLatin1(sql)));
            QVERIFY2(r.ok, qPrintable(r.error));
        }

        auto s = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*s, 20000));
        const net::Reply all = run(*s, s->callProvider(QStringLiteral("CustomerProvider")));
        QVERIFY2(all.ok, qPrintable(all.error));
        QCOMPARE(all.result.rows.size(), 3);
        QCOMPARE(all.result.value(2, QStringLiteral("Company")).toString(), QStringLiteral("Gamma"));

        // Values go by position: the item's name is not looked at, its value is taken as sent.
        const net::Reply one =
            run(*s, s->callProvider(QStringLiteral("CustParamProvider"),
                                    {item("NotTheName", wire::FieldType::String, Value::integer(2))}));
        QVERIFY2(one.ok, qPrintable(one.error));
        QCOMPARE(one.result.rows.size(), 1);
        QCOMPARE(one.result.value(0, QStringLiteral("Company")).toString(), QStringLiteral("Beta"));

        // No item leaves the parameter NULL: no row matches. More items than parameters fail.
        QCOMPARE(run(*s, s->callProvider(QStringLiteral("CustParamProvider"))).result.rows.size(), 0);
        const net::Reply tooMany =
            run(*s, s->callProvider(QStringLiteral("CustParamProvider"),
                                    {item("a", wire::FieldType::Integer, Value::integer(1)),
                                     item("b", wire::FieldType::Integer, Value::integer(2))}));
        QVERIFY(!tooMany.ok);
        QVERIFY2(tooMany.error.contains(QStringLiteral("has parameters (1)")), qPrintable(tooMany.error));

        // The parameter description: one input item per parameter, none for a dataset without any.
        const net::Reply params = run(*s, s->fetchProviderParams(QStringLiteral("CustParamProvider")));
        QVERIFY2(params.ok, qPrintable(params.error));
        QCOMPARE(params.result.params.size(), 1);
        QCOMPARE(params.result.params[0].name, QStringLiteral("CustNo"));
        QCOMPARE(params.result.params[0].direction, wire::ParamDirection::Input);
        const net::Reply none = run(*s, s->fetchProviderParams(QStringLiteral("CustInsertProvider")));
        QVERIFY2(none.ok, qPrintable(none.error));
        QVERIFY(none.result.params.isEmpty());

        // The parameter request answers the row count of customers as the output item Count.
        const net::Reply count =
            run(*s, s->sendCodedParamList(5, {item("x", wire::FieldType::String, Value::text("y"))}));
        QVERIFY2(count.ok, qPrintable(count.error));
        QCOMPARE(count.result.params.size(), 1);
        QCOMPARE(count.result.params[0].name, QStringLiteral("Count"));
        QCOMPARE(count.result.params[0].direction, wire::ParamDirection::Output);
        QCOMPARE(count.result.params[0].value, Value::integer(3));

        // A committed transaction that used providers reports each of them once in the server log; a
        // rolled-back one reports nothing, nor does a provider request that failed.
        QVERIFY(run(*s, s->beginTransaction(QStringLiteral("rollback"))).ok);
        QVERIFY(run(*s, s->callProvider(QStringLiteral("CustInsertProvider"))).ok);
        QVERIFY(run(*s, s->endTransaction(false)).ok);
        QVERIFY(run(*s, s->beginTransaction(QStringLiteral("commit"))).ok);
        QVERIFY(run(*s, s->callProvider(QStringLiteral("customerprovider"))).ok);
        QVERIFY(run(*s, s->fetchProviderParams(QStringLiteral("CustParamProvider"))).ok);
        QVERIFY(run(*s, s->callProvider(QStringLiteral("CustomerProvider"))).ok);
        QVERIFY(!run(*s, s->callProvider(QStringLiteral("CustInsertProvider"),
                                         {item("a", wire::FieldType::Integer, Value::integer(1))}))
                     .ok);
        QVERIFY(run(*s, s->endTransaction(true)).ok);
        QTRY_VERIFY_WITH_TIMEOUT(server->log().contains(QStringLiteral("Transaction Committed")), 20000);
        // A report line is the provider's name alone (with the client's address after it).
        const auto reported = [&](const QString &name) {
            const QStringList lines = server->log().split(u'\n');
            return std::count_if(lines.begin(), lines.end(), [&](const QString &l) {
                return l == name || l.startsWith(name + QStringLiteral(" ->"));
            });
        };
        QTRY_COMPARE_WITH_TIMEOUT(reported(QStringLiteral("CustomerProvider")), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(reported(QStringLiteral("CustParamProvider")), 1, 20000);
        QCOMPARE(reported(QStringLiteral("CustInsertProvider")), 0);
    }
};

QTEST_GUILESS_MAIN(TestServerProviders)
#include "test_server_providers.moc"
