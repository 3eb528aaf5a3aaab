/*
 * Qt tests for UserListManager. A client appears in the users model on connect, gains login fields
 * on login and moves to the history model on disconnect. The online-count signal follows connects
 * and disconnects only. Unknown handles produce a line through the callback given to the
 * constructor, long login texts are cut, and the history keeps a bounded number of rows.
 */
#include "server_app/user_lists.h"

#include <QSignalSpy>
#include <QtTest>

using qlkb::server::ConnectionHistoryModel;
using qlkb::server::UserListManager;

class UserListsTest : public QObject
{
    Q_OBJECT

    static QString cell(const QAbstractItemModel *model, int row, int column)
    {
        // Reads the display text of one cell, as a list view would show it.
        return model->data(model->index(row, column), Qt::DisplayRole).toString();
    }

private slots:
    void aConnectionMovesFromUsersToHistory()
    {
        QStringList log;
        UserListManager lists([&log](const QString &line) { log << line; });
        QSignalSpy count(&lists, &UserListManager::onlineCountChanged);

        lists.clientConnected(7, QStringLiteral("::ffff:192.168.1.20"), 50123);
        lists.clientConnected(8, QStringLiteral("192.168.1.21"), 50124);
        QCOMPARE(lists.onlineCount(), 2); // not logged in yet, still counted
        QCOMPARE(cell(lists.users(), 0, 0), QStringLiteral("192.168.1.20:50123"));
        QCOMPARE(cell(lists.users(), 0, 1), QString());

        lists.clientLoggedIn(7, QStringLiteral("0"), QStringLiteral("ShowClient"), QStringLiteral("0.1"));
        QCOMPARE(cell(lists.users(), 0, 1), QStringLiteral("0"));
        QCOMPARE(cell(lists.users(), 0, 3), QStringLiteral("ShowClient"));
        QCOMPARE(cell(lists.users(), 0, 4), QStringLiteral("0.1"));
        // Two signals so far, one per connect; clientLoggedIn emits none.
        QCOMPARE(count.size(), 2); // the login leaves the count

        lists.clientDisconnected(7);
        QCOMPARE(lists.onlineCount(), 1);
        QCOMPARE(count.last().at(0).toInt(), 1);
        QCOMPARE(lists.history()->rowCount(), 1);
        QCOMPARE(cell(lists.history(), 0, 0), QStringLiteral("192.168.1.20:50123"));
        QCOMPARE(cell(lists.history(), 0, 1), QStringLiteral("0"));
        QCOMPARE(cell(lists.history(), 0, 4), QStringLiteral("ShowClient"));
        // Column 3 of the history must be a bare 24-hour hh:mm:ss time with no date.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(cell(lists.history(), 0, 3))
                    .hasMatch());
        // Once row 0 has left, the remaining client moves up to row 0 of the users model.
        QCOMPARE(cell(lists.users(), 0, 0), QStringLiteral("192.168.1.21:50124"));

        QCOMPARE(log, QStringList()); // the server logs connects and disconnects itself
    }

    void unknownHandlesAreLoggedAndChangeNothing()
    {
        QStringList log;
        UserListManager lists([&log](const QString &line) { log << line; });
        lists.clientLoggedIn(99, QStringLiteral("u"), QStringLiteral("a"), QStringLiteral("v"));
        lists.clientDisconnected(99);
        // The login and the disconnect of unknown handle 99 each log the same line, and no history
        // row is made.
        QCOMPARE(log, QStringList(2, QStringLiteral("Could not find socket handle: 99")));
        QCOMPARE(lists.history()->rowCount(), 0);
    }

    void neverLoggedInLeavesEmptyFieldsAndLongLoginTextsAreCut()
    {
        UserListManager lists([](const QString &) {});
        lists.clientConnected(1, QStringLiteral("10.0.0.1"), 1);
        lists.clientConnected(2, QStringLiteral("10.0.0.2"), 2);
        lists.clientLoggedIn(2, QString(1000, u'u'), QString(1000, u'a'), QString(1000, u'v'));
        lists.clientDisconnected(1);
        lists.clientDisconnected(2);
        // Rows are appended in disconnect order. Row 0 is handle 1, which never logged in, so its
        // user and application are empty.
        QCOMPARE(cell(lists.history(), 0, 1), QString());
        QCOMPARE(cell(lists.history(), 0, 4), QString());
        // The 1000-character login texts come back cut: user name and application to 25
        // characters, and version (column 5) to 30.
        QCOMPARE(cell(lists.history(), 1, 1).size(), 25);
        QCOMPARE(cell(lists.history(), 1, 4).size(), 25);
        QCOMPARE(cell(lists.history(), 1, 5).size(), 30);
    }

    void historyKeepsTheNewest250()
    {
        UserListManager lists([](const QString &) {});
        for (quint64 i = 1; i <= 251; ++i) {
            lists.clientConnected(i, QStringLiteral("10.0.0.1"), static_cast<quint16>(i));
            lists.clientDisconnected(i);
        }
        // There are 251 connect-and-disconnect pairs against a capacity of 250. The oldest row
        // (port 1) is dropped, leaving ports 2 through 251 with the oldest first.
        QCOMPARE(lists.history()->rowCount(), ConnectionHistoryModel::kCapacity);
        QCOMPARE(cell(lists.history(), 0, 0), QStringLiteral("10.0.0.1:2"));
        QCOMPARE(cell(lists.history(), 249, 0), QStringLiteral("10.0.0.1:251"));
    }
};

// Runs the test class on a QCoreApplication without a GUI. The moc include below is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(UserListsTest)
#include "test_user_lists.moc"
