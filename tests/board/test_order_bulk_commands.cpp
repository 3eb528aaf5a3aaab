// The order editor's bulk commands (export, the deletes, import, emptying the pictures) through their
// boxes and file dialogs, against a real data server and its SQLite file. With QLKB_GRAB_DIR set, each box
// is also saved there as a PNG.
#include "board_app/order_bulk_commands.h"
#include "server_process.h"
#include "test_support/modal_dialogs.h"
#include "test_support/review_pictures.h"
#include "test_support/session_waits.h"
#include "xlsx_fixture.h"

#include "board_core/order_import.h"
#include "workbook/xls_writer.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace qlkb;
using board::EditorMenuCommand;

namespace {

// The longest wait for the server or the board, also on a loaded machine.
constexpr int kWaitMs = 30000;

// The 26 columns the import fills, in table order.
const QStringList kImportedFields = {
    QStringLiteral("订单编号"),  QStringLiteral("客户"),      QStringLiteral("下单日期"),
    QStringLiteral("订单数量"),  QStringLiteral("交货日期"),  QStringLiteral("型号"),
    QStringLiteral("紧急程度"),  QStringLiteral("备注"),      QStringLiteral("文本字段1"),
    QStringLiteral("文本字段2"), QStringLiteral("文本字段3"), QStringLiteral("文本字段4"),
    QStringLiteral("整数字段"),  QStringLiteral("小数字段"),  QStringLiteral("日期字段"),
    QStringLiteral("是否字段"),  QStringLiteral("图片字段"),  QStringLiteral("工序1"),
    QStringLiteral("工序2"),     QStringLiteral("工序3"),     QStringLiteral("工序4"),
    QStringLiteral("工序5"),     QStringLiteral("工序6"),     QStringLiteral("工序7"),
    QStringLiteral("工序8"),     QStringLiteral("工序9")};

// One order of the import fixtures, one value of every kind.
QVariantList orderRow(int i)
{
    // Values follow kImportedFields column by column. The order number is zero-padded to five
    // digits, so i = 7 gives "QL-00007" and i = 137 gives "QL-00137". 文本字段2 gets an empty QString,
    // which the tests read back as NULL. 图片字段 gets a null QVariant.
    QVariantList row = {QStringLiteral("QL-%1").arg(i, 5, 10, QChar(u'0')),
                        QStringLiteral("华东机械有限公司"),
                        QDate(2026, 12, 1),
                        qint64(i),
                        QDateTime(QDate(2026, 12, 20), QTime(8, 30)),
                        QStringLiteral("KB-500X"),
                        QStringLiteral("急"),
                        QStringLiteral("备注 \"引号\" 'x'"),
                        QStringLiteral("文本一"),
                        QString(),
                        QStringLiteral("文本三"),
                        QStringLiteral("4"),
                        qint64(-5),
                        12.25,
                        QDate(2027, 1, 31),
                        true,
                        QVariant()};
    // Step s is true when s <= i % 10. So i = 3 sets 工序1 to 工序3 and clears the rest, i = 10 clears
    // all nine, and 工序9 is set only when i ends in 9.
    for (int step = 1; step <= 9; ++step)
        row << (step <= i % 10);
    // 17 fixed values plus 9 step flags give 26, one per entry of kImportedFields.
    return row;
}

// A header row of the 26 field names, then orders 1 to `count`. Sheet row n + 1 holds QL-n, so
// orderSheet(0) is the header alone.
QList<QVariantList> orderSheet(int count)
{
    // The header row is built from the field names, so every header cell is text.
    QList<QVariantList> rows = {QVariantList(kImportedFields.cbegin(), kImportedFields.cend())};
    for (int i = 1; i <= count; ++i)
        rows << orderRow(i);
    return rows;
}

// Stops at the first row the writer refuses. Otherwise the result is that of saving the file.
bool writeXls(const QString &path, const QList<QVariantList> &rows)
{
    workbook::XlsWriter writer;
    for (const QVariantList &row : rows)
        if (!writer.addRow(row))
            return false;
    return writer.save(path);
}

// Every row of orderform and the table's key counter, as stored.
QByteArray tableDump(const QString &path)
{
    // The file is opened read-only, so taking a dump cannot change what it is compared with.
    sqlite3 *db = nullptr;
    QByteArray dump;
    // On a failed open, the text "cannot open" stands in for the dump. The handle is still closed,
    // as SQLite may return one even when the open fails.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open";
    }
    // A server started a moment ago may still be recovering the file after a kill: wait for it.
    sqlite3_busy_timeout(db, kWaitMs);
    // The AUTOINCREMENT counters are dumped too, so a moved key counter shows up as a difference
    // even when the rows match.
    for (const char *sql :
         {"select * from orderform order by id", "select * from sqlite_sequence order by name"}) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        int step = SQLITE_ROW;
        // Each cell is written as its storage type number, a colon, its bytes and a bar, so a
        // change of type alone also changes the dump. An integer 5 becomes "1:5|", and each row
        // ends with a newline.
        while ((step = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                dump += QByteArray::number(sqlite3_column_type(st, c)) + ':';
                // The blob is fetched before its byte count, the order SQLite needs for the count
                // to match the pointer. A NULL cell gives a null pointer and 0 bytes, that is, an
                // empty part.
                const auto *bytes = static_cast<const char *>(sqlite3_column_blob(st, c));
                dump += QByteArray(bytes, sqlite3_column_bytes(st, c)) + '|';
            }
            dump += '\n';
        }
        // A step that ends in anything but SQLITE_DONE, such as busy past the timeout, adds
        // SQLite's message. The comparison then fails visibly instead of dumping fewer rows.
        if (step != SQLITE_DONE)
            dump += QByteArray("cannot read: ") + sqlite3_errmsg(db) + '\n';
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return dump;
}

// What a test sees of a message box, recorded before the box is answered.
struct Box
{
    QString title;
    QString text;
    QMessageBox::Icon icon;
};

// Answers every dialog the commands open: a file dialog with `file` (Cancel when empty), each box with
// the next of `answers` (OK or Yes when none is left).
class Dialogs
{
public:
    // The path typed into every file dialog; when empty, each file dialog is cancelled.
    QString file;
    // Consumed from the front, one per message box.
    QList<QMessageBox::StandardButton> answers;
    // Every message box shown, in the order shown.
    QList<Box> boxes;
    QStringList fileDialogs; // title and name filters of each

    // Only the texts of the recorded boxes, in order.
    QStringList texts() const
    {
        QStringList t;
        for (const Box &b : boxes)
            t << b.text;
        return t;
    }

private:
    // Called by the watch with each modal widget. File dialogs are answered with `file`, message
    // boxes are recorded and answered, and anything else is closed without a record.
    void answer(QWidget &w)
    {
        if (auto *files = qobject_cast<QFileDialog *>(&w)) {
            // Recorded as title, a bar, then the filters joined by ';', e.g. "选择要导入的文件|XLS文件
            // (*.xls *.xlsx)" as the import test expects.
            fileDialogs << files->windowTitle() + u'|' + files->nameFilters().join(u';');
            if (file.isEmpty()) {
                files->reject();
            } else {
                // The name as a user types it (selectFile() leaves a focused name field as it is).
                if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    name->setText(file);
                else
                    files->selectFile(file);
                static_cast<QDialog *>(files)->done(
                    QDialog::Accepted); // the name as given, without waiting for the folder listing
            }
            return;
        }
        // A modal widget of another kind is closed unanswered and leaves no record.
        auto *box = qobject_cast<QMessageBox *>(&w);
        if (!box) {
            w.close();
            return;
        }
        boxes.append({box->windowTitle(), box->text(), box->icon()});
        // One counter for the whole process, so picture names keep rising across tests and Dialogs
        // objects.
        static int grabs = 0;
        test::grabForReview(box, QStringLiteral("order_bulk_box_%1").arg(++grabs));
        // NoButton, whether from an empty list or given on purpose, means the default: Ok when the
        // box has it, else Yes. The confirm of a delete with no answers set is therefore accepted.
        QMessageBox::StandardButton wanted = answers.isEmpty() ? QMessageBox::NoButton : answers.takeFirst();
        if (wanted == QMessageBox::NoButton)
            wanted = box->button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
        // When the box lacks the wanted button it is rejected, as Escape would do.
        if (QAbstractButton *button = box->button(wanted))
            button->click();
        else
            box->reject();
    }

    // The watch passes each modal widget it reports to answer(). Being a member, it is built and
    // destroyed with the Dialogs object.
    test::ModalWatch m_watch{[this](QWidget &w) { answer(w); }};
};

} // namespace

// Tests of the bulk commands sharing one server process, one session and one lazily built
// OrderBulkCommands. The hooks record in m_calls each editor action the commands ask for, so a
// test checks which of reload, page query and rotation switch ran, and in what order.
class TestOrderBulkCommands : public QObject
{
    Q_OBJECT
private slots:
    // The server is started once for every test. connectSession logs in and drops any commands
    // object built on an earlier session.
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        connectSession();
    }

    // Runs before each test: it clears the recorded calls and empties orderform through the
    // server. The key counter is not reset, but orderNumbers sorts by id, so insertion order still
    // holds.
    void init()
    {
        m_calls.clear();
        QVERIFY(ok(m_session->execute(QStringLiteral("delete from orderform"))));
    }

    // One row per delete command, with the order numbers expected to survive, listed in the order
    // deletes() inserts them.
    void deletes_data()
    {
        QTest::addColumn<EditorMenuCommand>("command");
        QTest::addColumn<QStringList>("remaining");
        const QStringList all = {"yesterday",      "yesterday 15:00", "today",   "today 08:30",
                                 "today 23:59:59", "tomorrow",        "no date", "finished"};
        // Only the three orders dated today go, at any time of day from midnight to 23:59:59. The
        // order without a date survives every delete.
        QTest::newRow("删除今日到期: today with and without a time of day")
            << EditorMenuCommand::DeleteDueToday
            << QStringList{"yesterday", "yesterday 15:00", "tomorrow", "no date", "finished"};
        QTest::newRow("删除已过期: before today, with and without a time of day")
            << EditorMenuCommand::DeleteOverdue
            << QStringList{"today", "today 08:30", "today 23:59:59", "tomorrow", "no date", "finished"};
        QStringList unfinished = all;
        unfinished.removeAll(QStringLiteral("finished"));
        // The finished order is dated three days ahead, so no date-based delete touches it.
        QTest::newRow("删除已完成: exactly the orders whose 工序9 is set")
            << EditorMenuCommand::DeleteFinished << unfinished;
    }

    void deletes()
    {
        QFETCH(EditorMenuCommand, command);
        QFETCH(QStringList, remaining);
        // Taken before any order is added. Each date becomes text in yyyy-MM-dd form, a space, and
        // the time given.
        const QDate today = QDate::currentDate();
        const auto at = [](QDate d, const char *time) {
            return wire::Value::dateTime(d.toString(u"yyyy-MM-dd") + u' ' + QLatin1String(time));
        };
        addOrder(QStringLiteral("yesterday"), at(today.addDays(-1), "00:00:00"));
        addOrder(QStringLiteral("yesterday 15:00"), at(today.addDays(-1), "15:00:00"));
        addOrder(QStringLiteral("today"), at(today, "00:00:00"));
        addOrder(QStringLiteral("today 08:30"), at(today, "08:30:00"));
        addOrder(QStringLiteral("today 23:59:59"), at(today, "23:59:59"));
        addOrder(QStringLiteral("tomorrow"), at(today.addDays(1), "00:00:00"));
        addOrder(QStringLiteral("no date"), wire::Value::null());
        addOrder(QStringLiteral("finished"), at(today.addDays(3), "00:00:00"), true);

        // Built before the run, so its confirm box gets the default answer and the delete goes
        // ahead.
        Dialogs dialogs;
        run(command);
        // The server's today is the one of the delete: the orders above were dated by the test's.
        if (QDate::currentDate() != today)
            QSKIP("the day changed while the test ran; the orders' dates no longer fit the delete");
        // Exactly one box, the confirmation: a delete that succeeds shows nothing more.
        QCOMPARE(dialogs.boxes.size(), 1);
        QCOMPARE(dialogs.boxes[0].title, QStringLiteral("警告"));
        QCOMPARE(dialogs.boxes[0].text, QStringLiteral("删除？"));
        QCOMPARE(dialogs.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(orderNumbers(), remaining);
        // A delete asks for the editor rows, then the page query, and never switches the rotation,
        // unlike an import.
        QCOMPARE(m_calls, (QStringList{"reload", "page"}));
    }

    // Cancel on the confirm box sends no request and calls no hook.
    void cancelledDeleteChangesNothing()
    {
        addOrder(QStringLiteral("finished"), wire::Value::null(), true);
        Dialogs dialogs;
        dialogs.answers = {QMessageBox::Cancel};
        run(EditorMenuCommand::DeleteFinished);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("删除？")});
        QCOMPARE(orderNumbers(), QStringList{QStringLiteral("finished")});
        QVERIFY(m_calls.isEmpty());
    }

    // While a command waits for the server, the editor is disabled and another command does nothing.
    void secondCommandWhileOneIsOutDoesNothing()
    {
        // Both orders carry a picture, so a ClearPictures that did run would show in the picture
        // count below.
        addOrder(QStringLiteral("finished"), wire::Value::null(), true, QByteArray("\xFF\xD8 picture", 10));
        addOrder(QStringLiteral("open"), wire::Value::null(), false, QByteArray("\xFF\xD8 picture", 10));
        Dialogs dialogs;
        // Called directly rather than through run(), so the test can act while the delete is still
        // waiting for the server.
        commands().run(EditorMenuCommand::DeleteFinished);
        QVERIFY(commands().busy());
        QVERIFY(!m_parent.isEnabled());
        // Both are ignored while the first runs. No second box appears, and the picture of "open"
        // stays.
        commands().run(EditorMenuCommand::ClearPictures);
        commands().run(EditorMenuCommand::DeleteFinished);
        QTRY_VERIFY_WITH_TIMEOUT(!commands().busy(), kWaitMs);
        QVERIFY(m_parent.isEnabled());
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("删除？")});
        QCOMPARE(orderNumbers(), QStringList{QStringLiteral("open")});
        // Only "open" keeps its picture; "finished" went with its row.
        QCOMPARE(count(QStringLiteral("select count(*) from orderform where 图片字段 is not null")), 1);
        QCOMPARE(m_calls, (QStringList{"reload", "page"}));
    }

    void clearPictures()
    {
        addOrder(QStringLiteral("a"), wire::Value::null(), false, QByteArray("\xFF\xD8\xFF\xE0 jpeg", 9));
        addOrder(QStringLiteral("b"), wire::Value::null(), false, QByteArray("\xFF\xD8 other", 8));
        Dialogs dialogs;
        // The first run is cancelled. The second finds no answers left and gets the default.
        dialogs.answers = {QMessageBox::Cancel};
        run(EditorMenuCommand::ClearPictures);
        QCOMPARE(count(QStringLiteral("select count(*) from orderform where 图片字段 is not null")), 2);

        run(EditorMenuCommand::ClearPictures);
        QCOMPARE(dialogs.texts(),
                 (QStringList{QStringLiteral("清空图片字段？"), QStringLiteral("清空图片字段？")}));
        QCOMPARE(dialogs.boxes[1].title, QStringLiteral("警告"));
        QCOMPARE(count(QStringLiteral("select count(*) from orderform where 图片字段 is not null")), 0);
        QCOMPARE(orderNumbers(), (QStringList{"a", "b"}));
        QCOMPARE(m_calls, (QStringList{"reload", "page"}));
    }

    // Sheet rows 2 to 11 hold QL-00001 to QL-00010. Row 12 has an empty first column, which ends
    // the data, so QL-00099 in row 13 is never read: 10 imported plus "kept" makes 11.
    void importAddsRowsTwoToEleven()
    {
        addOrder(QStringLiteral("kept"), wire::Value::null());
        const QString path = m_dir.filePath(QStringLiteral("ten.xls"));
        QList<QVariantList> sheet = orderSheet(10);
        sheet << QVariantList{QVariant(), QStringLiteral("beside an empty first column")}
              << orderRow(99); // below the end of the data: not read
        QVERIFY(writeXls(path, sheet));

        Dialogs dialogs;
        dialogs.file = path;
        // No to deleting first keeps the old order, which stays first by id.
        dialogs.answers = {QMessageBox::No};
        run(EditorMenuCommand::Import);
        QCOMPARE(dialogs.fileDialogs, QStringList{QStringLiteral("选择要导入的文件|XLS文件 (*.xls *.xlsx)")});
        QCOMPARE(dialogs.texts(), (QStringList{QStringLiteral("导入前是否删除现有记录？"),
                                               QStringLiteral("已成功导入 10 条记录！")}));
        // The question box has an empty title and the Information icon.
        QCOMPARE(dialogs.boxes[0].title, QString());
        QCOMPARE(dialogs.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(count(QStringLiteral("select count(*) from orderform")), 11);
        QCOMPARE(orderNumbers().first(), QStringLiteral("kept"));
        // An import switches the rotation off before its work and on after it, with the reload and
        // the page query between.
        QCOMPARE(m_calls, (QStringList{"rotation off", "reload", "page", "rotation on"}));
    }

    void importReplacesWhenAskedTo()
    {
        addOrder(QStringLiteral("old"), wire::Value::null());
        const QString path = m_dir.filePath(QStringLiteral("three.xlsx"));
        QVERIFY(test::writeXlsx(path, orderSheet(3)));
        Dialogs dialogs;
        dialogs.file = path;
        dialogs.answers = {QMessageBox::Yes};
        run(EditorMenuCommand::Import);
        QCOMPARE(dialogs.texts().last(), QStringLiteral("已成功导入 3 条记录！"));
        // Yes to deleting first leaves only the three imported orders.
        QCOMPARE(orderNumbers(), (QStringList{"QL-00001", "QL-00002", "QL-00003"}));
        // The values as stored, from the .xlsx's strings, numbers, dates and booleans.
        const net::Reply r = qlkb::test::waitForReply(
            *m_session,
            m_session->select(QStringLiteral("select * from orderform where 订单编号='QL-00003'")));
        QVERIFY(r.ok);
        // A date-only cell is stored as a date-time at midnight.
        QCOMPARE(r.result.value(0, QStringLiteral("下单日期")), wire::Value::dateTime("2026-12-01 00:00:00"));
        QCOMPARE(r.result.value(0, QStringLiteral("交货日期")), wire::Value::dateTime("2026-12-20 08:30:00"));
        QCOMPARE(r.result.value(0, QStringLiteral("订单数量")).toInteger(), 3);
        QCOMPARE(r.result.value(0, QStringLiteral("小数字段")).toDouble(), 12.25);
        // Booleans are stored as -1 for true and 0 for false. QL-00003 has i % 10 = 3, so 工序3 is
        // set and 工序4 is not.
        QCOMPARE(r.result.value(0, QStringLiteral("是否字段")).toInteger(), -1);
        QCOMPARE(r.result.value(0, QStringLiteral("工序3")).toInteger(), -1);
        QCOMPARE(r.result.value(0, QStringLiteral("工序4")).toInteger(), 0);
        // The empty text cell is stored as NULL, not as an empty string.
        QCOMPARE(r.result.value(0, QStringLiteral("文本字段2")).kind(), wire::Value::Kind::Null);
        QCOMPARE(r.result.value(0, QStringLiteral("备注")).toString(), QStringLiteral("备注 \"引号\" 'x'"));
    }

    // A header-only sheet with delete-first imports 0 orders, and the old one is gone.
    void emptySheetWithDeleteFirstEmptiesTheTable()
    {
        addOrder(QStringLiteral("old"), wire::Value::null());
        const QString path = m_dir.filePath(QStringLiteral("empty.xls"));
        QVERIFY(writeXls(path, orderSheet(0)));
        Dialogs dialogs;
        dialogs.file = path;
        dialogs.answers = {QMessageBox::Yes};
        run(EditorMenuCommand::Import);
        QCOMPARE(dialogs.texts().last(), QStringLiteral("已成功导入 0 条记录！"));
        QCOMPARE(count(QStringLiteral("select count(*) from orderform")), 0);
    }

    // Builds every bad file in m_dir once. Each row gives the start of the expected error box:
    // head, the sheet row, then the cause.
    void failedImportLeavesTheTableAsItWas_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("error");
        QList<QVariantList> bad = orderSheet(600);
        // bad[499] is orderRow(499), on sheet row 500. Index 2 is the third column, matching "第 3
        // 列" in the error.
        bad[499][2] = QStringLiteral("2026-02-30"); // sheet row 500, column 3 (下单日期)
        QVERIFY(writeXls(m_dir.filePath(QStringLiteral("bad500.xls")), bad));
        QVERIFY(test::writeXlsx(m_dir.filePath(QStringLiteral("bad500.xlsx")), bad));
        QList<QVariantList> wrongType = orderSheet(20);
        // wrongType[7] is on sheet row 8. Index 3 is the fourth column, 订单数量.
        wrongType[7][3] = QStringLiteral("十二"); // sheet row 8, 订单数量
        QVERIFY(test::writeXlsx(m_dir.filePath(QStringLiteral("wrongtype.xlsx")), wrongType));
        QList<QVariantList> tooLong = orderSheet(5);
        // tooLong[4] is on sheet row 5. A 51-character order number overruns the column by one.
        tooLong[4][0] = QString(51, u'长'); // 订单编号 is VARCHAR(50)
        QVERIFY(writeXls(m_dir.filePath(QStringLiteral("toolong.xls")), tooLong));
        // Every cell of 2000 rows holds the same text: a small file, whose cells are more than the reader
        // takes. (The text fits one record: FreeXL overruns its buffer on a text continued past one.)
        QList<QVariantList> sharedText = orderSheet(0);
        // 2000 rows of 26 cells make 52,000 cells of 2000 characters each, 104,000,000 characters
        // in all, which the reader refuses.
        for (int r = 0; r < 2000; ++r)
            sharedText << QVariantList(26, QString(2000, u'长'));
        QVERIFY(writeXls(m_dir.filePath(QStringLiteral("sharedtext.xls")), sharedText));
        QFile broken(m_dir.filePath(QStringLiteral("broken.xls")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // Eight fixed bytes and 600 filler bytes that the importer cannot read as a sheet.
        broken.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, 'x'));
        broken.close();

        // Lines in the box are separated by "\n\r", as the commands write them.
        const QString head = QStringLiteral("导入未正常结束！\n\r错误行：");
        QTest::newRow(".xls, bad date in row 500")
            << "bad500.xls"
            << head + QStringLiteral("500\n\r原始错误信息：第 3 列（下单日期）：“2026-02-30”不是有效的日期");
        QTest::newRow(".xlsx, bad date in row 500")
            << "bad500.xlsx"
            << head + QStringLiteral("500\n\r原始错误信息：第 3 列（下单日期）：“2026-02-30”不是有效的日期");
        QTest::newRow("text in a number column")
            << "wrongtype.xlsx"
            << head + QStringLiteral("8\n\r原始错误信息：第 4 列（订单数量）：“十二”不是有效的整数");
        QTest::newRow("text longer than its column")
            << "toolong.xls"
            << head + QStringLiteral(
                          "5\n\r原始错误信息：第 1 列（订单编号）：文本太长：51 个字符，该列最多 50 个");
        // Error row 0 when the failure comes before any sheet row is read.
        QTest::newRow("broken file") << "broken.xls" << head + QStringLiteral("0\n\r原始错误信息：");
        QTest::newRow("cells sharing one long text")
            << "sharedtext.xls" << head + QStringLiteral("0\n\r原始错误信息：工作表的内容太多：超过 256 MB");
    }

    void failedImportLeavesTheTableAsItWas()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, error);
        // 30 old orders: every third finished, every fifth with a picture. The dump thus covers
        // dates, flags, blobs and NULLs.
        for (int i = 0; i < 30; ++i)
            addOrder(QStringLiteral("old-%1").arg(i), wire::Value::dateTime("2026-12-12 08:30:00"),
                     i % 3 == 0, i % 5 == 0 ? QByteArray("\xFF\xD8 picture") : QByteArray());
        // Read from the file itself. After the failed import, the delete-first and every inserted
        // row must be undone, down to the key counter.
        const QByteArray before = tableDump(m_server.databasePath());

        Dialogs dialogs;
        dialogs.file = m_dir.filePath(fileName);
        dialogs.answers = {QMessageBox::Yes}; // delete the existing orders first
        run(EditorMenuCommand::Import);
        // Two boxes: the delete-first question, then the error.
        QCOMPARE(dialogs.boxes.size(), 2);
        QVERIFY2(dialogs.boxes[1].text.startsWith(error), qPrintable(dialogs.boxes[1].text));
        QCOMPARE(dialogs.boxes[1].icon, QMessageBox::Critical);
        QCOMPARE(tableDump(m_server.databasePath()), before);
        // The editor is reloaded and the rotation switched back on after a failure too.
        QCOMPARE(m_calls, (QStringList{"rotation off", "reload", "page", "rotation on"}));
    }

    // The rows go to the server many to a statement; a row the database refuses is still named, in
    // whichever statement it went, and nothing of the import stays.
    void rowRefusedByTheServerIsNamed_data()
    {
        // The refused order sits at the first, a middle and the last of the 450 rows.
        QTest::addColumn<int>("refused");
        QTest::newRow("first row") << 1;
        QTest::newRow("within a statement") << 137;
        QTest::newRow("last row") << 450;
    }

    void rowRefusedByTheServerIsNamed()
    {
        QFETCH(int, refused);
        for (int i = 0; i < 10; ++i)
            addOrder(QStringLiteral("old-%1").arg(i), wire::Value::null());
        const QByteArray before = tableDump(m_server.databasePath());
        const QString path = m_dir.filePath(QStringLiteral("refused.xls"));
        QVERIFY(writeXls(path, orderSheet(450)));
        // Set up on the file directly. Refused 137 aborts the insert of 'QL-00137', which sits on
        // sheet row 138.
        QVERIFY(
            fileStatement(QStringLiteral("CREATE TRIGGER refuse_order BEFORE INSERT ON orderform "
                                         "WHEN NEW.订单编号 = 'QL-%1' "
                                         "BEGIN SELECT RAISE(ABORT, 'order refused by the database'); END")
                              .arg(refused, 5, 10, QChar(u'0'))));
        Dialogs dialogs;
        dialogs.file = path;
        dialogs.answers = {QMessageBox::Yes};
        run(EditorMenuCommand::Import);
        QCOMPARE(dialogs.boxes.size(), 2);
        // The order of sheet row n + 1 is QL-n.
        QVERIFY2(dialogs.boxes[1].text.startsWith(
                     QStringLiteral("导入未正常结束！\n\r错误行：%1\n\r原始错误信息：").arg(refused + 1)),
                 qPrintable(dialogs.boxes[1].text));
        QVERIFY2(dialogs.boxes[1].text.contains(QStringLiteral("order refused by the database")),
                 qPrintable(dialogs.boxes[1].text));
        QCOMPARE(tableDump(m_server.databasePath()), before);
        // Dropped, so later tests insert freely.
        QVERIFY(fileStatement(QStringLiteral("DROP TRIGGER refuse_order")));
    }

    void lostConnectionLeavesTheTableAsItWas()
    {
        for (int i = 0; i < 10; ++i)
            addOrder(QStringLiteral("old-%1").arg(i), wire::Value::null());
        const QByteArray before = tableDump(m_server.databasePath());
        const QString path = m_dir.filePath(QStringLiteral("many.xlsx"));
        QVERIFY(test::writeXlsx(path, orderSheet(5000)));

        // The server goes away in the middle of the inserts (many rows go in one statement; the first
        // replies answer the table's shape, the transaction and the delete).
        int replies = 0;
        // Counts every reply on the session; the tenth kills the server part-way through the 5000
        // rows.
        auto kill = connect(m_session.get(), &net::BoardSession::replyReady, this, [&] {
            if (++replies == 10)
                m_server.kill();
        });
        Dialogs dialogs;
        dialogs.file = path;
        dialogs.answers = {QMessageBox::Yes};
        run(EditorMenuCommand::Import);
        // Disconnected here because the handler refers to the local counter, while the session
        // outlives this test.
        disconnect(kill);
        // Ten or more replies show the kill came from the handler, during the import.
        QVERIFY(replies >= 10);
        QCOMPARE(dialogs.boxes.size(), 2);
        QVERIFY2(dialogs.boxes[1].text.startsWith(QStringLiteral("导入未正常结束！")),
                 qPrintable(dialogs.boxes[1].text));
        QVERIFY2(dialogs.boxes[1].text.contains(QStringLiteral("Connection lost")),
                 qPrintable(dialogs.boxes[1].text));
        QCOMPARE(m_calls, (QStringList{"rotation off", "reload", "page", "rotation on"}));

        // Restarted on the same file.
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        connectSession(); // first: the tests after this one need the session whatever this one finds
        // The import's transaction never committed, so the file matches the dump taken before it.
        QCOMPARE(tableDump(m_server.databasePath()), before);
    }

    // Exports a grid the test builds, then imports the file back and compares every column with
    // orderRow.
    void exportThenImportKeepsEveryColumnType()
    {
        board::DisplayedGrid grid;
        for (const QString &field : kImportedFields) {
            grid.fieldNames << field;
            // Captions differ from field names, so the header read back proves captions are what
            // the export writes.
            grid.captions << QStringLiteral("列%1").arg(field);
        }
        grid.rows << orderRow(7) << orderRow(8);
        // Column 16 is 图片字段; a byte array there is exported as an empty cell.
        grid.rows[0][16] = QByteArray("\xFF\xD8 picture"); // a picture: an empty cell
        m_grid = grid;

        Dialogs dialogs;
        // Named .txt: the export writes export.xls instead.
        dialogs.file = m_dir.filePath(QStringLiteral("export.txt"));
        run(EditorMenuCommand::Export);
        QCOMPARE(dialogs.fileDialogs.size(), 1);
        QVERIFY(dialogs.fileDialogs[0].endsWith(QStringLiteral("|XLS文件 (*.xls)")));
        QVERIFY(dialogs.boxes.isEmpty());
        const QString written = m_dir.filePath(QStringLiteral("export.xls")); // the extension replaced
        QVERIFY(QFile::exists(written));
        const workbook::ReadResult read = workbook::readXls(written);
        QVERIFY2(read.ok(), qPrintable(read.error));
        // The caption row plus the two orders.
        QCOMPARE(read.sheet.rowCount(), 3);
        QCOMPARE(read.sheet.cell(0, 2).text, QStringLiteral("列下单日期"));
        // Export calls no hook.
        QVERIFY(m_calls.isEmpty());

        dialogs.file = written;
        dialogs.answers = {QMessageBox::Yes};
        run(EditorMenuCommand::Import);
        QCOMPARE(dialogs.texts().last(), QStringLiteral("已成功导入 2 条记录！"));
        const net::Reply r = qlkb::test::waitForReply(
            *m_session, m_session->select(QStringLiteral("select * from orderform order by id")));
        QVERIFY(r.ok);
        QCOMPARE(r.result.rows.size(), 2);
        for (int row = 0; row < 2; ++row) {
            const QVariantList expected = orderRow(7 + row);
            const auto value = [&](int column) { return r.result.value(row, kImportedFields[column]); };
            QCOMPARE(value(0).toString(), expected[0].toString());
            QCOMPARE(value(1).toString(), expected[1].toString());
            QCOMPARE(value(2), wire::Value::dateTime("2026-12-01 00:00:00"));
            QCOMPARE(value(3).toInteger(), expected[3].toLongLong());
            QCOMPARE(value(4), wire::Value::dateTime("2026-12-20 08:30:00"));
            QCOMPARE(value(7).toString(), expected[7].toString());
            QCOMPARE(value(9).kind(), wire::Value::Kind::Null);
            QCOMPARE(value(11).toString(), QStringLiteral("4"));
            QCOMPARE(value(12).toInteger(), -5);
            QCOMPARE(value(13).toDouble(), 12.25);
            QCOMPARE(value(14), wire::Value::dateTime("2027-01-31 00:00:00"));
            QCOMPARE(value(15).toInteger(), -1);
            QCOMPARE(value(16).kind(), wire::Value::Kind::Null);
            // orderRow(7) sets steps 1 to 7 and orderRow(8) steps 1 to 8; set flags come back as
            // -1, clear ones as 0.
            for (int step = 1; step <= 9; ++step)
                QCOMPARE(value(16 + step).toInteger(), expected[16 + step].toBool() ? -1 : 0);
        }
    }

    // With `file` empty, both file dialogs are cancelled, so no box appears and no hook runs.
    void cancelledFileDialogsDoNothing()
    {
        Dialogs dialogs;
        run(EditorMenuCommand::Import);
        run(EditorMenuCommand::Export);
        QCOMPARE(dialogs.fileDialogs.size(), 2);
        QVERIFY(dialogs.boxes.isEmpty());
        QVERIFY(m_calls.isEmpty());
    }

private:
    // Replaces the session, then drops the commands object so that the next commands() builds one
    // on the new session.
    void connectSession()
    {
        m_session = connectBoard(m_server.port());
        QVERIFY(qlkb::test::waitForLogin(*m_session, kWaitMs));
        m_commands.reset();
    }

    // Runs the command to its end: its dialogs answered, its request answered.
    void run(EditorMenuCommand command)
    {
        // Returns once the command is no longer busy. Its dialogs are answered by whatever Dialogs
        // object the caller holds.
        commands().run(command);
        QTRY_VERIFY_WITH_TIMEOUT(!commands().busy(), kWaitMs);
    }

    // Built on first use after each connectSession. displayedGrid returns m_grid as it is at call
    // time, so an export sees what the test stored there before run.
    board::OrderBulkCommands &commands()
    {
        if (!m_commands) {
            board::OrderBulkCommands::Hooks hooks;
            hooks.displayedGrid = [this] { return m_grid; };
            hooks.reloadEditorRows = [this] { m_calls << QStringLiteral("reload"); };
            hooks.rerunPageQuery = [this] { m_calls << QStringLiteral("page"); };
            hooks.setRotation = [this](bool on) {
                m_calls << (on ? QStringLiteral("rotation on") : QStringLiteral("rotation off"));
            };
            m_commands = std::make_unique<board::OrderBulkCommands>(&m_parent, *m_session, hooks);
        }
        return *m_commands;
    }

    // Waits for the reply to request `id` and logs the server's error when it fails.
    bool ok(quint32 id)
    {
        const net::Reply r = qlkb::test::waitForReply(*m_session, id);
        if (!r.ok)
            qWarning() << r.error;
        return r.ok;
    }

    // Fills only four columns. 工序9 is -1 when finished, else 0, and an empty picture is stored as
    // NULL.
    void addOrder(const QString &number, const wire::Value &delivery, bool finished = false,
                  const QByteArray &picture = {})
    {
        using wire::Param;
        const wire::ParamList params = {
            wire::textParameter(QStringLiteral("n"), number),
            Param{QStringLiteral("d"), wire::ParamDirection::Input, wire::FieldType::DateTime, delivery},
            wire::integerParameter(QStringLiteral("f"), finished ? -1 : 0),
            Param{QStringLiteral("p"), wire::ParamDirection::Input, wire::FieldType::Blob,
                  picture.isEmpty() ? wire::Value::null() : wire::Value::bytes(picture)}};
        QVERIFY(ok(m_session->execute(
            QStringLiteral(
                "insert into orderform (订单编号, 交货日期, 工序9, 图片字段) values (:n, :d, :f, :p)"),
            params)));
    }

    // Sorted by id, that is, in insertion order.
    QStringList orderNumbers()
    {
        const net::Reply r = qlkb::test::waitForReply(
            *m_session, m_session->select(QStringLiteral("select 订单编号 from orderform order by id")));
        QStringList numbers;
        for (const wire::Row &row : r.result.rows)
            numbers << row.value(0).toString();
        return numbers;
    }

    // A statement run on the database file itself, past the server (which refuses schema changes to a
    // board).
    bool fileStatement(const QString &sql)
    {
        sqlite3 *db = nullptr;
        // True only when both the open and the statement succeed; SQLite's message is dropped.
        const bool done = sqlite3_open(m_server.databasePath().toUtf8().constData(), &db) == SQLITE_OK &&
                          sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return done;
    }

    // -1 when the query fails or returns no row, a value no real count takes.
    qint64 count(const QString &sql)
    {
        const net::Reply r = qlkb::test::waitForReply(*m_session, m_session->select(sql));
        return r.ok && !r.result.rows.isEmpty() ? r.result.rows[0].value(0).toInteger() : -1;
    }

    ServerProcess m_server;
    // Replaced on each connectSession.
    std::unique_ptr<net::BoardSession> m_session;
    // The editor widget the commands disable while busy.
    QWidget m_parent;
    // Declared after m_session and m_parent, so it is destroyed before both, which it refers to.
    std::unique_ptr<board::OrderBulkCommands> m_commands;
    // What the displayedGrid hook hands to an export.
    board::DisplayedGrid m_grid;
    // The hook calls in order, cleared before each test.
    QStringList m_calls;
    // Holds the sheets and export files of the tests.
    QTemporaryDir m_dir;
};

// Creates the application and runs the private slots in declaration order, with init before each
// test.
QTEST_MAIN(TestOrderBulkCommands)
#include "test_order_bulk_commands.moc"
