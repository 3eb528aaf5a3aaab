// The identity check, the password change and user administration against a real data server.
#include "board_core/identity.h"
#include "board_core/identity_codec.h"
#include "board_core/user_table.h"
#include "server_process.h"
#include "test_support/async_result.h"
#include "test_support/session_waits.h"

#include <QSignalSpy>
#include <QTest>

using namespace qlkb;
using board::Identity;
using board::UserAccounts;
using board::UserTable;

namespace {

// The longest wait for the server or the board, also on a loaded machine.
constexpr int kWaitMs = 30000;

// Builds an input string parameter. A null QString becomes an SQL null, while an empty one stays
// an empty text; the nopass and emptypass users depend on that difference.
wire::Param text(const char *name, const QString &value)
{
    return wire::Param{QString::fromLatin1(name), wire::ParamDirection::Input, wire::FieldType::String,
                       value.isNull() ? wire::Value::null() : wire::Value::text(value)};
}

} // namespace

// Slots run in declaration order against one server and one logged-in session. Rows are never
// cleaned up, so the users added here and in the password-change slot are still there for the
// user-table slots, for example CHANGER. refusedWriteKeepsTheTableAndIsTold kills the server and
// starts it again.
class TestBoardIdentity : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        m_session.connectToServer(QStringLiteral("127.0.0.1"), m_server.port());
        // Every request below goes through this session, so the login has to finish first.
        QVERIFY(qlkb::test::waitForLogin(m_session, kWaitMs));
        // Users besides the shipped administrator (admin, password 864).
        addUser(QString::fromUtf8("张三"), QStringLiteral("w9zC6w=="),
                QString::fromUtf8(";8:订单编号4:客户"));
        // Stored through encodePassword, the same encoding the check compares against.
        addUser(QStringLiteral("o'brien"), board::encodePassword(QStringLiteral("it's")),
                QStringLiteral(";4:客户"));
        // nopass stores an SQL null and emptypass stores an empty text. The rows below expect an
        // empty entry to pass for both.
        addUser(QStringLiteral("nopass"), QString(), QString());
        addUser(QStringLiteral("emptypass"), QStringLiteral(""), QString());
        // The stored value is the Base64 of 864 followed by two zero bytes, so the check must drop
        // the trailing zeros to pass.
        addUser(QStringLiteral("padded"), QString::fromLatin1(QByteArray("864\0\0", 5).toBase64()),
                QString());
    }

    void identityCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<QString>("fieldList");
        // Rows default to a non-administrator with an empty field list.
        const auto row = [](const char *tag, const char *name, const char *password, bool passes,
                            bool administrator = false, const char *fieldList = "") {
            QTest::newRow(tag) << QString::fromUtf8(name) << QString::fromUtf8(password) << passes
                               << administrator << QString::fromUtf8(fieldList);
        };
        row("administrator", "admin", "864", true, true);
        row("administrator, wrong password", "admin", "8640", false);
        row("administrator's name in capitals is found but is no administrator", "ADMIN", "864", true, false);
        row("lookup ignores letter case", "Admin", "864", true, false);
        row("password letter case counts", "o'brien", "IT'S", false);
        row("quotes in name and password", "o'brien", "it's", true, false, ";4:客户");
        row("Chinese name and password", "张三", "密码", true, false, ";8:订单编号4:客户");
        row("Chinese password, wrong", "张三", "密玛", false);
        row("missing row, empty password", "nobody", "", false);
        row("missing row, a password", "nobody", "864", false);
        row("null password is empty", "nopass", "", true);
        row("null password is no other", "nopass", "x", false);
        row("empty password", "emptypass", "", true);
        row("trailing zero bytes dropped", "padded", "864", true);
        row("name as typed, no trimming", " admin", "864", false);
    }

    void identityCheck()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, passes);
        QFETCH(bool, administrator);
        QFETCH(QString, fieldList);
        Identity identity;
        // A prior identity, user 7, is set so that a failed check can be seen to leave it
        // untouched.
        identity.accept(7, QStringLiteral("before"), QStringLiteral(";2:id"));
        // The spy is created after accept(), so only a change caused by the check itself is
        // counted.
        QSignalSpy changed(&identity, &Identity::changed);
        const board::IdentityCheckResult result = identify(identity, UserAccounts(m_session), name, password);
        // ok only says that the server answered. The verdict is passed, which this row's data
        // decides.
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.passed, passes);
        if (passes) {
            QCOMPARE(identity.currentUserName(), name);
            QCOMPARE(identity.currentFieldList(), fieldList);
            QCOMPARE(identity.isAdministrator(), administrator);
            QCOMPARE(changed.count(), 1);
        } else {
            // A failed check leaves the previous identity in force.
            QCOMPARE(identity.currentUserName(), QStringLiteral("before"));
            QCOMPARE(identity.currentFieldList(), QStringLiteral(";2:id"));
            QCOMPARE(identity.currentUserId(), 7);
            QCOMPARE(changed.count(), 0);
        }
    }

    void passwordChangeWritesTheUsersRowOnly()
    {
        // The two rows differ only in letter case, and the lookup ignores case. The write must
        // therefore select the row by user id, or CHANGER's password would change too.
        addUser(QStringLiteral("changer"), board::encodePassword(QStringLiteral("old")), QString());
        addUser(QStringLiteral("CHANGER"), board::encodePassword(QStringLiteral("other")), QString());
        Identity identity;
        const UserAccounts accounts(m_session);
        QVERIFY(identify(identity, accounts, QStringLiteral("changer"), QStringLiteral("old")).passed);

        const board::PasswordChangeResult changed =
            setPassword(accounts, identity.currentUserId(), QString::fromUtf8("新'密码"));
        QVERIFY2(changed.ok, qPrintable(changed.error));
        QVERIFY(changed.changed);
        // The other row keeps its own encoded password.
        QCOMPARE(storedPassword(QStringLiteral("CHANGER")), board::encodePassword(QStringLiteral("other")));
        QVERIFY(!check(accounts, QStringLiteral("changer"), QStringLiteral("old")).passed);
        QVERIFY(check(accounts, QStringLiteral("changer"), QString::fromUtf8("新'密码")).passed);

        // Two empty entries store an empty password, which then passes.
        QVERIFY(setPassword(accounts, identity.currentUserId(), QString()).changed);
        // Two empty entries are stored as an empty string, not as the encoding of some text.
        QCOMPARE(storedPassword(QStringLiteral("changer")), QString(""));
        QVERIFY(check(accounts, QStringLiteral("changer"), QString()).passed);
    }

    void passwordChangeOfAVanishedRowChangesNothing()
    {
        // No row has id 999999, so the request succeeds but reports that nothing changed.
        const board::PasswordChangeResult result =
            setPassword(UserAccounts(m_session), 999999, QStringLiteral("x"));
        QVERIFY(result.ok);
        QVERIFY(!result.changed);
    }

    void serverErrorIsNoVerdict()
    {
        net::BoardSession offline; // never connected: the request fails
        Identity identity;
        const board::IdentityCheckResult result =
            identify(identity, UserAccounts(offline), QStringLiteral("admin"), QStringLiteral("864"));
        // A request that never reached a server ends as not ok with an error text, and the
        // identity stays unset. It is not treated as a wrong password.
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(!identity.identified());
    }

    void userTableHidesTheAdministratorAndWritesEachChange()
    {
        UserTable table(m_session);
        QSignalSpy failures(&table, &UserTable::writeFailed);
        // reload() shows every user except the one named exactly admin.
        QVERIFY(succeeds([&](auto done) { return table.reload(done); }));
        QVERIFY(table.rowCount() > 0);
        for (int row = 0; row < table.rowCount(); ++row)
            QVERIFY(table.index(row, UserTable::NameColumn).data().toString() != QStringLiteral("admin"));
        // The administrator's name in other letters is another user.
        QVERIFY(rowOf(table, QStringLiteral("CHANGER")) >= 0);

        QVERIFY(succeeds([&](auto done) { return table.loadFieldNames(done); }));
        QVERIFY(table.fieldNames().contains(QString::fromUtf8("订单编号")));

        // addUser() appends a row with an empty name. Its id is kept to compare with the id the
        // later check reports.
        QVERIFY(succeeds([&](auto done) { return table.addUser(done); }));
        const int added = table.rowCount() - 1;
        QCOMPARE(table.index(added, UserTable::NameColumn).data().toString(), QString());
        const qint64 id = table.userId(added);
        // The unnamed new user is no account for an empty name.
        QVERIFY(!check(UserAccounts(m_session), QString(), QString()).passed);
        QVERIFY(written(table, table.index(added, UserTable::NameColumn), QStringLiteral("d'arcy")));
        const QString fields = board::encodeFieldList({QString::fromUtf8("客户"), QString::fromUtf8("型号")});
        QVERIFY(written(table, table.index(added, UserTable::FieldListColumn), fields));

        // A new user has no password until it is reset.
        const UserAccounts accounts(m_session);
        // The new row's password is empty, so an empty entry passes for d'arcy.
        QVERIFY(check(accounts, QStringLiteral("d'arcy"), QString()).passed);
        QVERIFY(succeeds([&](auto done) { return table.resetPassword(added, done); }));
        const board::IdentityCheckResult reset =
            check(accounts, QStringLiteral("d'arcy"), QStringLiteral("qinglanyun"));
        QVERIFY(reset.passed);
        QCOMPARE(reset.userId, id);
        QCOMPARE(reset.fieldList, fields);

        // A second table loaded afresh sees what the first one wrote, because the writes went
        // through the server.
        UserTable other(m_session);
        QVERIFY(succeeds([&](auto done) { return other.reload(done); }));
        const int row = rowOf(other, QStringLiteral("d'arcy"));
        QVERIFY(row >= 0);
        QCOMPARE(other.index(row, UserTable::FieldListColumn).data().toString(), fields);
        // Emptying a name does not make an account for an empty name either.
        QVERIFY(written(other, other.index(row, UserTable::NameColumn), QString()));
        QVERIFY(!check(accounts, QString(), QStringLiteral("qinglanyun")).passed);
        QVERIFY(succeeds([&](auto done) { return other.removeUser(row, done); }));
        // The removed row is gone from the table at once, and after reloading from the server as
        // well.
        QCOMPARE(rowOf(other, QString()), -1);
        QVERIFY(succeeds([&](auto done) { return other.reload(done); }));
        QCOMPARE(rowOf(other, QString()), -1);
        // This spy only watches the first table, so writes made through other are not counted
        // here.
        QCOMPARE(failures.count(), 0);
    }

    // While a write is out the table starts nothing else; the write's answer comes from the event loop,
    // after the call that sent it, and so does a broadcast: nothing runs inside the call.
    void aWriteOutIsTheOnlyRequest()
    {
        UserTable table(m_session);
        QVERIFY(succeeds([&](auto done) { return table.reload(done); }));
        QVERIFY(table.rowCount() >= 2);
        QSignalSpy busy(&table, &UserTable::busyChanged);
        QSignalSpy failures(&table, &UserTable::writeFailed);
        const QModelIndex first = table.index(0, UserTable::FieldListColumn);
        const QModelIndex second = table.index(1, UserTable::FieldListColumn);
        const QString secondBefore = second.data().toString();

        bool inWrite = false;
        int broadcastsInWrite = 0;
        QList<bool>
            broadcastEdits; // per broadcast: whether the table was busy, then whether it took the edit
        // Each broadcast appends two entries: whether the table was busy, then whether it took the
        // edit. A size of 2 therefore means exactly one broadcast was handled.
        connect(&m_session, &net::BoardSession::broadcast, &table, [&] {
            broadcastsInWrite += inWrite ? 1 : 0;
            broadcastEdits << table.busy() << table.setData(second, QStringLiteral(";7:other"));
        });
        // inWrite brackets the two calls. broadcastsInWrite stays 0 as long as no broadcast is
        // delivered inside setData or sendCodedMessage.
        inWrite = true;
        QVERIFY(table.setData(first, QStringLiteral(";2:id")));
        // The session's own marquee text is broadcast back to it, which may arrive while the write
        // is still out.
        m_session.sendCodedMessage(wire::coded_message::kMarqueeText, QStringLiteral("while writing"));
        inWrite = false;

        // While the write is out, every other request is refused at once, and the other cell is
        // read-only and keeps its value.
        QVERIFY(table.busy());
        QCOMPARE(busy.count(), 1);
        QVERIFY(!(table.flags(second) & Qt::ItemIsEditable));
        QVERIFY(!table.setData(second, QStringLiteral(";7:second")));
        QVERIFY(!table.reload());
        QVERIFY(!table.loadFieldNames());
        QVERIFY(!table.addUser());
        QVERIFY(!table.removeUser(1));
        QVERIFY(!table.resetPassword(1));
        QCOMPARE(second.data().toString(), secondBefore);

        // The write's end; a broadcast answered after it may already have started the next write.
        QVERIFY(busy.wait(kWaitMs));
        // The second busyChanged is the write ending, carrying false. Any later ones come from a
        // write that the broadcast started.
        QVERIFY(busy.count() >= 2);
        QCOMPARE(busy.at(1).first().toBool(), false);
        QCOMPARE(first.data().toString(), QStringLiteral(";2:id"));
        QTRY_COMPARE_WITH_TIMEOUT(broadcastEdits.size(), 2, kWaitMs);
        QCOMPARE(broadcastsInWrite, 0);
        // A broadcast while the write was out changed nothing; one after it writes like any edit.
        if (broadcastEdits[0]) {
            QVERIFY(!broadcastEdits[1]);
            QCOMPARE(second.data().toString(), secondBefore);
        } else {
            QVERIFY(broadcastEdits[1]);
            QTRY_VERIFY_WITH_TIMEOUT(!table.busy(), kWaitMs);
            // The broadcast wrote ;7:other into the second cell, so it is written back to its
            // earlier value.
            QVERIFY(written(table, second, secondBefore));
        }
        QCOMPARE(failures.count(), 0);
        // Ends with the first cell written empty, and checks that this write succeeded.
        QVERIFY(written(table, first, QString()));
    }

    // A reconnect while a write is out ends the write once, as failed; the table then works on the new
    // connection.
    void reconnectEndsTheWriteOnce()
    {
        // A session of its own, so reconnecting it leaves m_session untouched for the other slots.
        net::BoardSession own;
        own.connectToServer(QStringLiteral("127.0.0.1"), m_server.port());
        QVERIFY(qlkb::test::waitForLogin(own, kWaitMs));
        UserTable table(own);
        QVERIFY(succeeds([&](auto done) { return table.reload(done); }));
        QSignalSpy busy(&table, &UserTable::busyChanged);
        QSignalSpy failures(&table, &UserTable::writeFailed);
        const QModelIndex cell = table.index(0, UserTable::FieldListColumn);
        const QString before = cell.data().toString();

        QVERIFY(table.setData(cell, QStringLiteral(";2:id")));
        // Connecting again while the write is out drops the connection that the write went out on.
        own.connectToServer(QStringLiteral("127.0.0.1"), m_server.port());
        QVERIFY(qlkb::test::waitForLogin(own, kWaitMs));
        // The write ends exactly once, failed with Connection lost. busy went on and then off,
        // which is two changes, and the cell shows its old value again.
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.first().first().toString(), QStringLiteral("Connection lost"));
        QCOMPARE(busy.count(), 2);
        QCOMPARE(cell.data().toString(), before);

        // The same table then writes on the new connection with no further failure, and the cell
        // is put back.
        QVERIFY(written(table, cell, QStringLiteral(";2:id")));
        QCOMPARE(failures.count(), 1);
        QVERIFY(written(table, cell, before));
    }

    void refusedWriteKeepsTheTableAndIsTold()
    {
        UserTable table(m_session);
        QVERIFY(succeeds([&](auto done) { return table.reload(done); }));
        QSignalSpy failures(&table, &UserTable::writeFailed);
        const QModelIndex cell = table.index(0, UserTable::NameColumn);
        const QString before = cell.data().toString();
        m_server.kill();
        // The server is gone, yet setData still accepts the edit and shows it until the failure
        // comes back.
        QVERIFY(table.setData(cell, QStringLiteral("lost")));
        QCOMPARE(cell.data().toString(), QStringLiteral("lost")); // shown until the answer
        QVERIFY(failures.wait(kWaitMs));
        QCOMPARE(failures.count(), 1);
        QVERIFY(!table.busy());
        QCOMPARE(cell.data().toString(), before);
        // The server runs again after this slot.
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    }

private:
    // Starts a request of a table with its completion and waits for it: true when it went out and succeeded.
    static bool succeeds(const std::function<bool(UserTable::Done)> &start)
    {
        test::AsyncResult<bool> result;
        // A request that the table refuses to start counts as no success, without waiting.
        if (!start(result.receiver()))
            return false;
        // QVERIFY returns from the function it is in, so it runs inside a lambda here. A timeout
        // then marks the test failed, and the result is judged by calls().
        [&] { QVERIFY(result.wait()); }();
        // Requiring exactly one call also catches a completion that arrived twice.
        return result.calls() == 1 && result.value();
    }
    // Writes a cell and waits for the answer: true when the write went out, nothing failed and the cell
    // then holds the value.
    static bool written(UserTable &table, const QModelIndex &cell, const QString &value)
    {
        QSignalSpy failures(&table, &UserTable::writeFailed);
        if (!table.setData(cell, value))
            return false;
        // Same lambda trick as in succeeds(), so QTRY_VERIFY can wait inside a function that
        // returns bool.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!table.busy(), kWaitMs); }();
        // After the answer, the cell must still hold the written value; a failed write would have
        // put the old value back.
        return !table.busy() && failures.isEmpty() && cell.data().toString() == value;
    }

    static board::IdentityCheckResult identify(Identity &identity, const UserAccounts &accounts,
                                               const QString &name, const QString &password)
    {
        test::AsyncResult<board::IdentityCheckResult> result;
        board::identify(identity, accounts, name, password, result.receiver());
        [&] { QVERIFY(result.wait()); }();
        // Without a completion, a default-constructed result is returned.
        return result.calls() ? result.value() : board::IdentityCheckResult{};
    }
    static board::IdentityCheckResult check(const UserAccounts &accounts, const QString &name,
                                            const QString &password)
    {
        test::AsyncResult<board::IdentityCheckResult> result;
        accounts.check(name, password, nullptr, result.receiver());
        [&] { QVERIFY(result.wait()); }();
        return result.calls() ? result.value() : board::IdentityCheckResult{};
    }
    static board::PasswordChangeResult setPassword(const UserAccounts &accounts, qint64 userId,
                                                   const QString &password)
    {
        test::AsyncResult<board::PasswordChangeResult> result;
        accounts.setPassword(userId, password, nullptr, result.receiver());
        [&] { QVERIFY(result.wait()); }();
        return result.calls() ? result.value() : board::PasswordChangeResult{};
    }

    // Inserts directly with SQL through the session, so the stored values are exactly as given,
    // null included.
    void addUser(const QString &name, const QString &password, const QString &fieldList)
    {
        const net::Reply reply = qlkb::test::waitForReply(
            m_session,
            m_session.execute(
                QStringLiteral("insert into qx (用户, 密码, 字段列表) values (:name, :password, :fields)"),
                {text("name", name), text("password", password), text("fields", fieldList)}));
        QVERIFY2(reply.ok, qPrintable(reply.error));
    }

    // Reads every row and compares names exactly, so CHANGER and changer are told apart. Returns a
    // marker text when no row matches.
    QString storedPassword(const QString &exactName)
    {
        const net::Reply reply = qlkb::test::waitForReply(
            m_session, m_session.select(QStringLiteral("select 用户, 密码 from qx")));
        for (int row = 0; row < reply.result.rows.size(); ++row)
            if (reply.result.value(row, QStringLiteral("用户")).toString() == exactName)
                return reply.result.value(row, QStringLiteral("密码")).toString();
        return QStringLiteral("<no row>");
    }

    // Names are compared exactly; the result is -1 when no row has the name.
    static int rowOf(const UserTable &table, const QString &name)
    {
        for (int row = 0; row < table.rowCount(); ++row)
            if (table.index(row, UserTable::NameColumn).data().toString() == name)
                return row;
        return -1;
    }

    ServerProcess m_server;
    net::BoardSession m_session;
};

QTEST_MAIN(TestBoardIdentity)
#include "test_board_identity.moc"
