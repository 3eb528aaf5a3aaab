// The order editor driven like a user drives it (offscreen), against a real data server and its SQLite
// file: rights, the columns of the field settings, Enter to the next cell, edit, post, insert, delete,
// pictures from JPEG files, closing with a row still in edit, and the board after the editor. With
// QLKB_GRAB_DIR set, the editor is saved there as PNG pictures.
#include "board_app/board_application.h"
#include "board_core/identity_codec.h"
#include "board_screens/screen_controller.h"
#include "board_ui/effect_label.h"
#include "board_ui/identity_dialog.h"
#include "board_ui/order_editor_window.h"
#include "db/database.h"
#include "server_process.h"
#include "test_support/board_environment.h"
#include "test_support/modal_dialogs.h"
#include "test_support/review_pictures.h"
#include "test_support/session_waits.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace qlkb;
using board::EditorMenuCommand;
using board::OrderEditorWindow;
using Button = OrderEditorWindow::NavigatorButton;

namespace {

// The longest wait for the server or the board, also on a loaded machine.
constexpr int kWaitMs = 30000;
// The family that initTestCase asks for. evenRowsTakeTheBoardsEvenColour compares the application
// font's family with it and skips when they differ, because its pixel check depends on text
// widths.
const QString kFont = QStringLiteral("Noto Sans CJK SC");

// Turns a UTF-8 literal into a QString. Every Chinese field name, caption and expected text in
// these tests goes through it.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Encodes a 120×80 image filled with one colour as JPEG in memory. The same bytes are written to a
// file and later compared with what the server stores, so the check is that the file arrives byte
// for byte.
QByteArray jpegPicture(QColor colour)
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(colour);
    // The QBuffer writes into bytes, so the image's encoding ends up in the returned array.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The open cell editor of the grid.
QWidget *cellEditor(QTableView &grid)
{
    // A delegate's editor is a child of the viewport. Only a visible line edit or combo box
    // counts, so an editor that is closed but still a hidden child is not returned. A null result
    // means no cell is open, and the tests use it that way.
    for (QWidget *child : grid.viewport()->findChildren<QWidget *>())
        if (child->isVisible() && (qobject_cast<QLineEdit *>(child) || qobject_cast<QComboBox *>(child)))
            return child;
    return nullptr;
}

} // namespace

class TestOrderEditor : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the other slots. m_session feeds every editor. m_other reads and writes
    // behind the editor's back, so checks see what the server holds rather than the editor's
    // model.
    void initTestCase()
    {
        // The text of the editors and the board in a font that scripts/install-deps installs.
        if (QFontDatabase::hasFamily(kFont))
            QApplication::setFont(QFont(kFont, 9));
        // A failure here ends initTestCase and with it every test, reporting the environment's own
        // error text.
        QVERIFY2(m_environment.startServer(m_server), qPrintable(m_environment.error()));
        m_session = connectBoard(m_server.port());
        m_other = connectBoard(m_server.port());
        QVERIFY(qlkb::test::waitForLogin(*m_session, kWaitMs));
        QVERIFY(qlkb::test::waitForLogin(*m_other, kWaitMs));
    }

    void administratorEditsEverythingAndHasTheMenu()
    {
        // Rights with the administrator and an empty field list. The loop below shows that this
        // makes every field but id editable.
        auto editor = open(board::EditorRights(u("admin"), {}), u("admin"));
        QCOMPARE(editor->windowTitle(), u("编辑（回车到下一个单元格）  当前用户：admin"));
        QVERIFY(editor->navigator(Button::Delete).isVisibleTo(editor.get()));
        QVERIFY(editor->navigator(Button::Insert).isVisibleTo(editor.get()));
        // Each navigator button is matched to its tooltip text in a pair, and the pairs are walked
        // in turn.
        for (const auto &[button, hint] : {std::pair{Button::Delete, "删除"},
                                           {Button::Edit, "编辑"},
                                           {Button::Post, "保存"},
                                           {Button::Cancel, "取消修改"},
                                           {Button::Filter, "过滤"}})
            QCOMPARE(editor->navigator(button).toolTip(), u(hint));
        board::OrderTable &orders = editor->orders();
        // Checks row 0 in every model column, hidden ones included. Either flag counts as
        // editable, so a field edited as a check box passes as well. Only the field named id must
        // have neither.
        for (int field = 0; field < orders.columnCount(); ++field) {
            const bool key = orders.fields()[field].name == u("id");
            QCOMPARE(
                bool(orders.flags(orders.index(0, field)) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)),
                !key);
        }
        QCOMPARE(editor->grid().contextMenuPolicy(), Qt::CustomContextMenu);

        // The menu: its items in order, 删除 with its three deletes; each item tells its command.
        QMenu *menu = editor->commandMenu();
        QVERIFY(menu);
        QStringList captions;
        for (QAction *action : menu->actions())
            captions << action->text();
        QCOMPARE(captions, (QStringList{u("导出"), u("删除"), u("导入"), u("清空图片")}));
        // Action 1 of the menu is 删除. Its submenu holds the three deletes.
        QMenu *deletes = menu->actions()[1]->menu();
        QVERIFY(deletes);
        // The spy is created before any trigger, so it records each emission in the order the
        // actions fire.
        QSignalSpy commands(editor.get(), &OrderEditorWindow::menuCommandTriggered);
        // Menu order with the submenu's three actions flattened in place of 删除. This lets the
        // expected list below line up index by index.
        const QList<QAction *> all{menu->actions()[0],    deletes->actions()[0], deletes->actions()[1],
                                   deletes->actions()[2], menu->actions()[2],    menu->actions()[3]};
        QCOMPARE(deletes->actions().size(), 3);
        QCOMPARE(deletes->actions()[0]->text(), u("删除已完成"));
        QCOMPARE(deletes->actions()[1]->text(), u("删除今日到期"));
        QCOMPARE(deletes->actions()[2]->text(), u("删除已过期"));
        for (QAction *action : all)
            action->trigger();
        const QList<EditorMenuCommand> expected{
            EditorMenuCommand::Export,         EditorMenuCommand::DeleteFinished,
            EditorMenuCommand::DeleteDueToday, EditorMenuCommand::DeleteOverdue,
            EditorMenuCommand::Import,         EditorMenuCommand::ClearPictures};
        // Equal counts plus the index-by-index check mean each action emitted exactly its own
        // command once.
        QCOMPARE(commands.count(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(commands[i].first().value<EditorMenuCommand>(), expected[i]);
        test::grabForReview(editor.get(), u("order_editor_admin"));
    }

    void columnsFollowTheFieldSettings()
    {
        auto editor = open(board::EditorRights(u("admin"), {}), u("admin"));
        // A snapshot of what the grid shows: field names, captions and row values, in display
        // order.
        const board::DisplayedGrid grid = editor->displayedGrid();
        // The shipped settings: shown fields in show_order, 备注 and the spare fields hidden, id never.
        QCOMPARE(grid.fieldNames.first(), u("订单编号"));
        QVERIFY(!grid.fieldNames.contains(u("id")));
        QVERIFY(!grid.fieldNames.contains(u("备注")));
        QCOMPARE(grid.captions[grid.fieldNames.indexOf(u("工序1"))], u("下料"));
        QVERIFY(grid.fieldNames.indexOf(u("工序9")) < grid.fieldNames.indexOf(u("产线")));
        // The database the server starts with holds 12 orders. Later tests add and remove rows, so
        // this count depends on running in declaration order.
        QCOMPARE(grid.rows.size(), 12);
        QCOMPARE(grid.rows[0].size(), grid.fieldNames.size());
        QCOMPARE(grid.rows[0][grid.fieldNames.indexOf(u("工序9"))].typeId(), int(QMetaType::Bool));
        // The header is indexed by model column, hence fieldIndex. The width comes from the field
        // settings.
        QCOMPARE(editor->grid().horizontalHeader()->sectionSize(editor->orders().fieldIndex(u("客户"))), 190);
        // Dictionaries as drop-down lists.
        editor->show();
        // cellEditor only accepts visible editors, so the window must be exposed before a cell is
        // opened.
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        const int urgency = editor->orders().fieldIndex(u("紧急程度"));
        editor->grid().setCurrentIndex(editor->orders().index(0, urgency));
        editor->grid().edit(editor->grid().currentIndex());
        auto *combo = qobject_cast<QComboBox *>(cellEditor(editor->grid()));
        QVERIFY(combo);
        QVERIFY(combo->isEditable());
        // The dictionary's entries. The combo box is editable, so text outside the list can be
        // typed too.
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(1), u("加急"));
        combo->setCurrentIndex(2);
        QTest::keyClick(combo, Qt::Key_Return);
        // The commit can pass through the event loop, so the model is polled until it holds the
        // text of item 2.
        QTRY_COMPARE_WITH_TIMEOUT(editor->orders().value(0, urgency).toString(), u("特急"), kWaitMs);
        // The change was never posted. Cancelling drops it, so the database and later tests keep
        // the original urgency.
        editor->orders().cancel();

        // The board's condition field (客户 here) is never hidden by the settings; with the settings shown
        // only as captions every column stays, in field order.
        board::EditorOptions options;
        options.showOnlyShown = false;
        auto all = open(board::EditorRights(u("admin"), {}), u("admin"), options);
        const board::DisplayedGrid whole = all->displayedGrid();
        // Without the shown-only filter every column appears except id, which stays hidden.
        QCOMPARE(whole.fieldNames.size(), all->orders().columnCount() - 1);
        QCOMPARE(whole.fieldNames.first(), u("订单编号"));
        // 备注, hidden by the settings in the first editor, now shows at its place in field order.
        QCOMPARE(whole.fieldNames[7], u("备注"));
        QCOMPARE(whole.captions[8], u("批次"));
    }

    void userEditsOnlyHisFieldsWithoutMenuOrDelete()
    {
        // The rights' field list is built from names. The user may edit only these fields.
        const QString fields = board::encodeFieldList({u("客户"), u("工序1")});
        auto editor = open(board::EditorRights(u("张三"), fields), u("张三"));
        board::OrderTable &orders = editor->orders();
        // The same editable test as the administrator's loop, for a single named field.
        const auto editable = [&](const char *field) {
            return bool(orders.flags(orders.index(0, orders.fieldIndex(u(field)))) &
                        (Qt::ItemIsEditable | Qt::ItemIsUserCheckable));
        };
        QVERIFY(editable("客户"));
        QVERIFY(editable("工序1"));
        QVERIFY(!editable("订单编号"));
        QVERIFY(!editable("工序9"));
        QVERIFY(!editor->commandMenu());
        QCOMPARE(editor->grid().contextMenuPolicy(), Qt::NoContextMenu);
        QVERIFY(!editor->navigator(Button::Delete).isVisibleTo(editor.get()));
        // A user without the delete right still gets Insert.
        QVERIFY(editor->navigator(Button::Insert).isVisibleTo(editor.get()));
        test::grabForReview(editor.get(), u("order_editor_user"));

        // Nobody identified: nothing editable.
        auto nobody = open(board::EditorRights(), QString());
        for (int field = 0; field < nobody->orders().columnCount(); ++field)
            QVERIFY(!(nobody->orders().flags(nobody->orders().index(0, field)) &
                      (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)));
    }

    void failedSettingsQueryKeepsTheRestrictions()
    {
        // The settings table is renamed on the SQLite file directly, so the settings query fails
        // while open() loads the editor. It is renamed back right after, so later tests find it.
        fileStatement("ALTER TABLE FieldSet RENAME TO FieldSet_away");
        const QString fields = board::encodeFieldList({u("客户")});
        auto editor = open(board::EditorRights(u("张三"), fields), u("张三"));
        fileStatement("ALTER TABLE FieldSet_away RENAME TO FieldSet");
        // The failed query is reported exactly once through the error sink. The rows, the rights
        // and the hidden id column all still apply.
        QCOMPARE(m_errors.size(), 1);
        board::OrderTable &orders = editor->orders();
        QCOMPARE(orders.rowCount(), 12);
        QVERIFY(!(orders.flags(orders.index(0, orders.fieldIndex(u("订单编号")))) & Qt::ItemIsEditable));
        QVERIFY(orders.flags(orders.index(0, orders.fieldIndex(u("客户")))) & Qt::ItemIsEditable);
        QVERIFY(!editor->commandMenu());
        QVERIFY(!editor->navigator(Button::Delete).isVisibleTo(editor.get()));
        QVERIFY(editor->grid().isColumnHidden(orders.fieldIndex(u("id"))));
    }

    void typingEnterMovesOnAndPostWrites()
    {
        auto editor = open(board::EditorRights(u("admin"), {}), u("admin"));
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        QTableView &grid = editor->grid();
        board::OrderTable &orders = editor->orders();
        const int number = orders.fieldIndex(u("订单编号"));
        const int customer = orders.fieldIndex(u("客户"));
        // The id is taken before editing, so the checks go by order rather than by row position.
        const qint64 id = orders.orderId(1);
        grid.setCurrentIndex(orders.index(1, number));
        grid.edit(grid.currentIndex());
        QWidget *cell = cellEditor(grid);
        QVERIFY(cell);
        // Selecting everything first makes the typed text replace the old value instead of adding
        // to it.
        qobject_cast<QLineEdit *>(cell)->selectAll();
        // A value with single quotes checks that the text is stored exactly as typed.
        QTest::keyClicks(cell, QStringLiteral("QL-'A'"));
        QTest::keyClick(cell, Qt::Key_Return);
        // Enter gives the value to the row and opens the next cell.
        QTRY_COMPARE_WITH_TIMEOUT(grid.currentIndex().column(), customer, kWaitMs);
        QVERIFY(orders.editing());
        QCOMPARE(orders.value(1, number).toString(), QStringLiteral("QL-'A'"));
        QTRY_VERIFY_WITH_TIMEOUT(cellEditor(grid), kWaitMs);
        QLineEdit *next = qobject_cast<QLineEdit *>(cellEditor(grid));
        QVERIFY(next);
        next->selectAll();
        // insert() sends no key events, so nothing commits this text before 保存 does.
        next->insert(u("客户乙")); // typed through an input method
        // 保存 takes the open editor's text too.
        editor->navigator(Button::Post).click();
        // The post is checked right after the click, so it has completed by the time click()
        // returns.
        QVERIFY(!orders.editing());
        QCOMPARE(stored(id, "订单编号"), QStringLiteral("QL-'A'"));
        QCOMPARE(stored(id, "客户"), u("客户乙"));

        // Enter outside an editor moves on as well.
        grid.setFocus();
        grid.setCurrentIndex(orders.index(1, number));
        QTest::keyClick(&grid, Qt::Key_Return);
        QCOMPARE(grid.currentIndex().column(), customer);

        // Moving to another row posts the row in edit.
        QVERIFY(orders.setText(2, customer, u("换行保存")));
        grid.setCurrentIndex(orders.index(3, customer));
        QVERIFY(!orders.editing());
        QCOMPARE(stored(orders.orderId(2), "客户"), u("换行保存"));
        // No step of this test reported an error.
        QCOMPARE(m_errors, QStringList());
    }

    void insertAndDeleteThroughTheNavigator()
    {
        auto editor = open(board::EditorRights(u("admin"), {}), u("admin"));
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        board::OrderTable &orders = editor->orders();
        // The count comes from the server through the other session, so it does not rely on the
        // editor's rows.
        const qint64 before = count();
        // The current column decides which cell of the new row opens. Here that is 订单编号, which the
        // typing below fills.
        editor->grid().setCurrentIndex(orders.index(0, orders.fieldIndex(u("订单编号"))));
        editor->navigator(Button::Insert).click();
        QVERIFY(orders.editing() && orders.editedRowIsNew());
        QWidget *cell = cellEditor(editor->grid());
        QVERIFY(cell);
        QTest::keyClicks(cell, u("NEW-ORDER"));
        editor->navigator(Button::Post).click();
        QCOMPARE(count(), before + 1);
        // After the post the new row's position is read from the current index. An id above zero
        // means the server assigned one.
        const int row = editor->grid().currentIndex().row();
        const qint64 id = orders.orderId(row);
        QVERIFY(id > 0);
        QCOMPARE(stored(id, "订单编号"), u("NEW-ORDER"));

        // Delete acts on the current row, the order just inserted, so both the server's count and
        // the model's rows go back to where they were.
        editor->navigator(Button::Delete).click();
        QCOMPARE(count(), before);
        QCOMPARE(orders.rowCount(), int(before));
        QCOMPARE(m_errors, QStringList());
    }

    void refreshAndReloadShowWhatOthersWrote()
    {
        auto editor = open(board::EditorRights(u("admin"), {}), u("admin"));
        board::OrderTable &orders = editor->orders();
        const int customer = orders.fieldIndex(u("客户"));
        const qint64 id = orders.orderId(7);
        // Another board changes the order and adds one; this editor has an edit of its own pending.
        const net::Reply changed = qlkb::test::waitForReply(
            *m_other, m_other->execute(
                          QStringLiteral("update orderform set 客户=:c where id=:id"),
                          {wire::textParameter(u("c"), u("别的看板")), wire::integerParameter(u("id"), id)}));
        QVERIFY2(changed.ok, qPrintable(changed.error));
        // This order stays in the database, so every later test sees one more order than the first
        // 12.
        QVERIFY(qlkb::test::waitForReply(*m_other, m_other->execute(QStringLiteral(
                                                       "insert into orderform (订单编号) values ('X-2')")))
                    .ok);
        const int remark = orders.fieldIndex(u("备注"));
        // 备注 is hidden in the grid but can still be set through the model. This leaves row 8 in
        // edit.
        QVERIFY(orders.setText(8, remark, u("pending")));
        // Refresh first posts the row in edit, which is why 备注 is stored. It then reloads, which
        // brings in the new row and the other session's customer.
        editor->navigator(Button::Refresh).click();
        QVERIFY(!orders.editing());
        QCOMPARE(stored(orders.orderId(8), "备注"), u("pending"));
        QCOMPARE(orders.rowCount(), int(count()));
        QCOMPARE(orders.value(7, customer).toString(), u("别的看板"));

        // The bulk commands' reload re-applies the field settings too.
        editor->reloadRows();
        QVERIFY(editor->grid().isColumnHidden(remark));
        QCOMPARE(editor->displayedGrid().fieldNames.first(), u("订单编号"));
        QCOMPARE(editor->displayedGrid().rows.size(), orders.rowCount());
    }

    void navigatorAndFilterMoveThroughTheRows()
    {
        auto editor = open(board::EditorRights(u("admin"), {}), u("admin"));
        QTableView &grid = editor->grid();
        board::OrderTable &orders = editor->orders();
        // Next, Prior, Last and First move the row only. The column set here stays current
        // throughout.
        grid.setCurrentIndex(orders.index(3, orders.fieldIndex(u("客户"))));
        editor->navigator(Button::Next).click();
        QCOMPARE(grid.currentIndex().row(), 4);
        editor->navigator(Button::Prior).click();
        QCOMPARE(grid.currentIndex().row(), 3);
        editor->navigator(Button::Last).click();
        QCOMPARE(grid.currentIndex().row(), orders.rowCount() - 1);
        editor->navigator(Button::First).click();
        QCOMPARE(grid.currentIndex().row(), 0);
        QCOMPARE(grid.currentIndex().column(), orders.fieldIndex(u("客户")));

        // The first click shows the filter edit. Text in it narrows the shown rows, and the test
        // expects exactly one match for row 5's number. The second click brings every row back.
        editor->navigator(Button::Filter).click();
        QVERIFY(editor->filterEdit().isVisibleTo(editor.get()));
        const QString number = orders.value(5, orders.fieldIndex(u("订单编号"))).toString();
        editor->filterEdit().setText(number);
        const board::DisplayedGrid shown = editor->displayedGrid();
        QCOMPARE(shown.rows.size(), 1);
        QCOMPARE(shown.rows[0][shown.fieldNames.indexOf(u("订单编号"))].toString(), number);
        editor->navigator(Button::Filter).click();
        QCOMPARE(editor->displayedGrid().rows.size(), orders.rowCount());
    }

    void picturesComeFromJpegFiles()
    {
        board::EditorOptions options;
        options.showOnlyShown = false; // the picture column is not shown by the shipped settings
        auto editor = open(board::EditorRights(u("admin"), {}), u("admin"), options);
        // The folder and its files are removed when the test function ends.
        QTemporaryDir folder;
        const QByteArray jpeg = jpegPicture(QColor(200, 60, 40));
        const QString good = folder.filePath(u("order.jpg"));
        const QString png = folder.filePath(u("order.png"));
        const QString big = folder.filePath(u("big.jpg"));
        {
            QFile file(good);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(jpeg);
            // A valid image that is not a JPEG. It must be refused.
            QImage(10, 10, QImage::Format_RGB32).save(png, "PNG");
            QFile large(big);
            QVERIFY(large.open(QIODevice::WriteOnly));
            large.write(jpeg);
            // The file grows to one byte over the limit while its JPEG start stays intact, so only
            // the size causes the refusal.
            QVERIFY(large.resize(board::kMaxPictureBytes + 1));
        }
        board::OrderTable &orders = editor->orders();
        const int picture = orders.fieldIndex(u("图片字段"));
        // Each refusal is reported once through the error sink, and neither one puts the row into
        // edit.
        QVERIFY(!editor->loadPicture(4, png));
        QVERIFY(!editor->loadPicture(4, big));
        QCOMPARE(m_errors.size(), 2);
        QVERIFY(!orders.editing());

        // Double-click on the picture cell asks for the file.
        editor->setPictureChooser([good] { return good; });
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        // The picture column may lie off-screen. Scrolling first gives a real rectangle to click.
        editor->grid().scrollTo(orders.index(4, picture));
        const QRect cell = editor->grid().visualRect(orders.index(4, picture));
        // A press before the double-click makes the cell current, as a user's first click would.
        QTest::mousePress(editor->grid().viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(editor->grid().viewport(), Qt::LeftButton, {}, cell.center());
        // Loading the file puts row 4 into edit. postEdit then writes it.
        QTRY_VERIFY_WITH_TIMEOUT(orders.editing(), kWaitMs);
        QVERIFY(editor->postEdit());
        const qint64 id = orders.orderId(4);
        const net::Reply reply = qlkb::test::waitForReply(
            *m_other, m_other->select(QStringLiteral("select 图片字段 from orderform where id=%1").arg(id)));
        QCOMPARE(reply.result.value(0, u("图片字段")).toBytes(), jpeg);
        test::grabForReview(editor.get(), u("order_editor_picture"));

        // 编辑 on the picture cell asks for the file too.
        int asked = 0;
        // This chooser only counts calls. The check below shows that 编辑 on a picture cell asks
        // exactly once.
        editor->setPictureChooser([&asked] {
            ++asked;
            return QString();
        });
        editor->grid().setCurrentIndex(orders.index(4, picture));
        editor->navigator(Button::Edit).click();
        QCOMPARE(asked, 1);

        // Del clears it.
        editor->grid().setFocus();
        editor->grid().setCurrentIndex(orders.index(4, picture));
        // Del on the picture cell clears it. After the post, the server holds NULL for the
        // picture.
        QTest::keyClick(&editor->grid(), Qt::Key_Delete);
        QVERIFY(editor->postEdit());
        QVERIFY(qlkb::test::waitForReply(
                    *m_other,
                    m_other->select(QStringLiteral("select 图片字段 from orderform where id=%1").arg(id)))
                    .result.value(0, u("图片字段"))
                    .isNull());
    }

    // What the user typed is never lost: a text its field cannot take opens its cell again with that
    // text, a value the database refuses stays in the row in edit; either can be corrected.
    void refusedValueStaysInItsCell_data()
    {
        // Each row of the table below names the field, the text typed, how the cell is left, a
        // fragment the error must contain, and whether the server or the editor refuses.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("leave"); // 0: Enter, 1: arrow down, 2: 保存
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("byServer");
        // A number field given non-numeric text. The editor refuses it, and its message contains
        // the typed text.
        QTest::newRow("no number, Enter") << u("订单数量") << u("十二") << 0 << u("十二") << false;
        QTest::newRow("no date, arrow down")
            << u("交货日期") << u("2026-02-30") << 1 << u("2026-02-30") << false;
        // Leave code 2 presses Enter first, then 保存, so the refusal comes at the post.
        QTest::newRow("refused by the database, Enter and 保存")
            << u("客户") << u("refused") << 2 << u("customer refused by the database") << true;
        QTest::newRow("refused by the database, arrow down")
            << u("客户") << u("refused") << 1 << u("customer refused by the database") << true;
    }

    void refusedValueStaysInItsCell()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, leave);
        QFETCH(QString, error);
        QFETCH(bool, byServer);
        // The trigger is created on the SQLite file, so the server aborts any update that sets 客户
        // to 'refused'. It is dropped at the end of the test.
        fileStatement(
            "CREATE TRIGGER refuse_customer BEFORE UPDATE OF 客户 ON orderform WHEN NEW.客户 = 'refused' "
            "BEGIN SELECT RAISE(ABORT, 'customer refused by the database'); END");
        auto editor = open(board::EditorRights(u("admin"), {}), u("admin"));
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        QTableView &grid = editor->grid();
        board::OrderTable &orders = editor->orders();
        const int column = orders.fieldIndex(field);
        const qint64 id = orders.orderId(6);
        // The stored value before editing. For the editor's own refusals, the test checks nothing
        // was written.
        const QString before = stored(id, qPrintable(field));
        grid.setFocus();
        grid.setCurrentIndex(orders.index(6, column));
        grid.edit(grid.currentIndex());
        auto *cell = qobject_cast<QLineEdit *>(cellEditor(grid));
        QVERIFY(cell);
        cell->selectAll();
        // insert() sends no key events, as with text from an input method.
        cell->insert(typed); // as an input method gives it
        if (leave == 0 || leave == 2)
            QTest::keyClick(cell, Qt::Key_Return);
        if (leave == 1)
            QTest::keyClick(cell, Qt::Key_Down);
        if (leave == 2)
            editor->navigator(Button::Post).click();
        // Exactly one error, whichever way the cell was left.
        QTRY_COMPARE_WITH_TIMEOUT(m_errors.size(), 1, kWaitMs);
        QVERIFY2(m_errors[0].contains(error), qPrintable(m_errors[0]));
        // Even after an arrow down, the current row ends back on row 6.
        QTRY_COMPARE_WITH_TIMEOUT(grid.currentIndex().row(), 6, kWaitMs);
        // A refusal by the server keeps row 6 in edit with the typed text. A corrected value then
        // posts.
        if (byServer) {
            QVERIFY(orders.editing());
            QCOMPARE(orders.editRow(), 6);
            QCOMPARE(orders.data(orders.index(6, column)).toString(), typed);
            QVERIFY(orders.setText(6, column, u("客户改正")));
            QVERIFY(editor->postEdit());
            QCOMPARE(stored(id, qPrintable(field)), u("客户改正"));
        } else {
            // The cell is open again with the text as typed; Esc drops it.
            QCOMPARE(grid.currentIndex().column(), column);
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QLineEdit *>(cellEditor(grid)), kWaitMs);
            cell = qobject_cast<QLineEdit *>(cellEditor(grid));
            QCOMPARE(cell->text(), typed);
            test::grabForReview(editor.get(), u("order_editor_refused_text"));
            QTest::keyClick(cell, Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!cellEditor(grid), kWaitMs);
            QVERIFY(!orders.editing());
            QCOMPARE(stored(id, qPrintable(field)), before);
        }
        // Neither the correction nor Esc reported anything more.
        QCOMPARE(m_errors.size(), 1);
        fileStatement("DROP TRIGGER refuse_customer");
    }

    void closingPostsTheRowInEditOrAsks()
    {
        {
            auto editor = open(board::EditorRights(u("admin"), {}), u("admin"));
            editor->show();
            board::OrderTable &orders = editor->orders();
            const qint64 id = orders.orderId(5);
            QVERIFY(orders.setText(5, orders.fieldIndex(u("客户")), u("关闭时保存")));
            // The row in edit is posted while closing without asking the question, and the close
            // is accepted.
            QVERIFY(editor->close());
            QCOMPARE(stored(id, "客户"), u("关闭时保存"));
            QCOMPARE(m_asked, 0);
        }
        fileStatement(
            "CREATE TRIGGER refuse_customer BEFORE UPDATE OF 客户 ON orderform WHEN NEW.客户 = 'refused' "
            "BEGIN SELECT RAISE(ABORT, 'customer refused by the database'); END");
        auto editor = open(board::EditorRights(u("admin"), {}), u("admin"));
        editor->show();
        board::OrderTable &orders = editor->orders();
        const qint64 id = orders.orderId(6);
        const QString before = stored(id, "客户");
        QVERIFY(orders.setText(6, orders.fieldIndex(u("客户")), u("refused")));
        // The post fails on the trigger. The question is asked once, and a false answer keeps the
        // window open with the refused text still in the row.
        m_answer = false;
        QVERIFY(!editor->close());
        QVERIFY(editor->isVisible());
        QCOMPARE(m_asked, 1);
        QVERIFY2(m_errors.last().contains(u("customer refused by the database")),
                 qPrintable(m_errors.last()));
        QCOMPARE(orders.value(6, orders.fieldIndex(u("客户"))).toString(), u("refused"));
        test::grabForReview(editor.get(), u("order_editor_refused"));
        // A true answer lets the window close and drops the edit, so the stored customer is
        // unchanged.
        m_answer = true;
        QVERIFY(editor->close());
        QCOMPARE(stored(id, "客户"), before);
        fileStatement("DROP TRIGGER refuse_customer");
    }

    void finishedOrdersAreGrey()
    {
        // Marks the two lowest ids as finished. Row 0 is expected to be one of them.
        fileStatement(
            "UPDATE orderform SET 工序9 = -1 WHERE id IN (SELECT id FROM orderform ORDER BY id LIMIT 2)");
        auto editor = open(board::EditorRights(u("admin"), {}), u("admin"));
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        const QModelIndex first = editor->orders().index(0, editor->orders().fieldIndex(u("订单编号")));
        QCOMPARE(first.data(Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
        test::grabForReview(editor.get(), u("order_editor_finished"));
    }

    void evenRowsTakeTheBoardsEvenColour()
    {
        // Text widths depend on the font, and the sampled pixel must lie clear of the text.
        if (QApplication::font().family() != kFont)
            QSKIP("the font Noto Sans CJK SC (fonts-noto-cjk) is not installed");
        board::EditorOptions options;
        // Rows 0 and 2 take this colour and row 1 does not, so "even" counts rows from zero.
        options.evenColour = QColor(255, 255, 0);
        auto editor = open(board::EditorRights(u("admin"), {}), u("admin"), options);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        const int quantity = editor->orders().fieldIndex(u("订单数量"));
        // Grabbed once. visualRect gives viewport coordinates, which match this image.
        const QImage picture = editor->grid().viewport()->grab().toImage();
        const QFontMetrics metrics(editor->grid().font());
        const auto background = [&](int row) {
            const QModelIndex index = editor->orders().index(row, quantity);
            const QRect cell = editor->grid().visualRect(index);
            // Right of the cell's text (left-aligned, after a margin of a few pixels).
            const int x = cell.right() - 3;
            // QVERIFY returns from the function it is in, and this lambda returns a colour. A void
            // lambda holds the check instead, and a failure is still recorded.
            [&] { QVERIFY(cell.left() + metrics.horizontalAdvance(index.data().toString()) + 8 < x); }();
            return picture.pixelColor(x, cell.center().y());
        };
        QCOMPARE(background(0), QColor(255, 255, 0));
        QCOMPARE(background(2), QColor(255, 255, 0));
        QVERIFY(background(1) != QColor(255, 255, 0));
    }

    void boardShowsPageOneAfterTheEditorAndKeepsAPausedRotation()
    {
        auto app = startBoardAsAdministrator();
        QVERIFY(app);

        // Runs once with rotation paused and once running. Each pass must end with the same state
        // it began with.
        for (const bool paused : {true, false}) {
            // The Rotate command's checked state switches rotation on or off.
            app->window().command(board::BoardCommand::Rotate).setChecked(!paused);
            QCOMPARE(app->controller().isRunning(), !paused);
            // A page text the board would not show. Finding 1/N afterwards proves the board reset
            // it.
            app->window().pageInfo().setText(u("9/9"));
            bool rotatingWhileOpen = true;
            qint64 added = 0;
            // The editor may be announced before it is shown. A 20 ms timer waits for it to be
            // visible, then inserts an order, names it and closes.
            connect(
                &app->editorCommands(), &board::EditorCommands::editorOpened, this,
                [&](OrderEditorWindow &editor) {
                    rotatingWhileOpen = app->controller().isRunning();
                    auto *shown = new QTimer(&editor);
                    shown->start(20);
                    connect(shown, &QTimer::timeout, &editor, [&editor, &added, shown] {
                        if (!editor.isVisible())
                            return;
                        shown->stop();
                        board::OrderTable &orders = editor.orders();
                        QVERIFY(orders.insertOrder(0));
                        QVERIFY(orders.setText(0, orders.fieldIndex(u("订单编号")), u("FROM-BOARD")));
                        editor.close(); // posts the new order
                        // Read after close(). The editor object and its model still exist inside
                        // this slot.
                        added = orders.orderId(0);
                    });
                },
                Qt::SingleShotConnection);
            // The checks right after show that trigger() returns only once the editor has closed,
            // and that rotation was stopped while it was open.
            app->window().command(board::BoardCommand::Edit).trigger();
            QVERIFY(!rotatingWhileOpen);
            QVERIFY(added > 0);
            // The board reloads after the editor. The page checks wait until the controller is no
            // longer busy.
            QTRY_VERIFY_WITH_TIMEOUT(!app->controller().busy(), kWaitMs);
            const int pages = app->controller().rotation().pageCount();
            QCOMPARE(app->window().pageInfo().text(), QStringLiteral("1/%1").arg(pages));
            QCOMPARE(app->controller().rotation().currentPage(), 1);
            QCOMPARE(app->controller().isRunning(), !paused);
            QCOMPARE(app->window().command(board::BoardCommand::Rotate).isChecked(), !paused);
        }
    }

    // The administrator's menu on the board's editor reaches the bulk commands: 删除已完成 asks, deletes
    // the finished orders through the server, and the editor then shows the orders that are left.
    void administratorMenuRunsTheBulkCommands()
    {
        // In SQLite the IN test yields 1 or 0. This makes exactly the two lowest ids finished and
        // clears the value set by finishedOrdersAreGrey.
        fileStatement("update orderform set 工序9=(id in (select id from orderform order by id limit 2))");
        const qint64 before = count();
        auto app = startBoardAsAdministrator();
        QVERIFY(app);
        int rowsAfter = -1;
        connect(
            &app->editorCommands(), &board::EditorCommands::editorOpened, this,
            [&](OrderEditorWindow &editor) {
                auto *shown = new QTimer(&editor);
                shown->start(20);
                connect(shown, &QTimer::timeout, &editor, [&editor, &rowsAfter, shown] {
                    if (!editor.isVisible())
                        return;
                    shown->stop();
                    // Registers a handler for the next message box, which answers the delete
                    // question with Ok.
                    test::whenShown<QMessageBox>([](QMessageBox &box) {
                        QCOMPARE(box.text(), u("删除？"));
                        box.button(QMessageBox::Ok)->click();
                    });
                    QMenu *deletes = editor.commandMenu()->actions()[1]->menu();
                    deletes->actions()[0]->trigger(); // 删除已完成
                    // The editor waits, disabled, for the server's answer; then it shows what is left.
                    QVERIFY(!editor.isEnabled());
                    QVERIFY(QTest::qWaitFor([&editor] { return editor.isEnabled(); }, kWaitMs));
                    rowsAfter = editor.orders().rowCount();
                    editor.close();
                });
            },
            Qt::SingleShotConnection);
        app->window().command(board::BoardCommand::Edit).trigger();
        // Two orders are gone on the server, and the editor showed the same number of rows before
        // closing.
        QCOMPARE(count(), before - 2);
        QCOMPARE(rowsAfter, int(before - 2));
    }

private:
    // A board started against the test server, with the administrator identified.
    std::unique_ptr<board::BoardApplication> startBoardAsAdministrator()
    {
        auto app = std::make_unique<board::BoardApplication>(QStringLiteral("127.0.0.1"));
        // Paths are joined onto this folder, so it ends in a slash.
        app->setProgramFolder(m_programFolder.path() + u'/'); // its log goes there, not beside the tests
        if (!app->start())
            return nullptr;
        // An empty sink, so informational messages do not stop the start-up.
        app->identityCommands().setInformationSink([](const QString &) {});
        // The handler fills the identity dialog with the administrator's credentials once the
        // Identify command opens it.
        test::whenShown<board::IdentityDialog>([](board::IdentityDialog &d) {
            d.userEdit().setText(u("admin"));
            d.passwordEdit().setText(u("864"));
            d.accept();
        });
        app->window().command(board::BoardCommand::Identify).trigger();
        // The Edit command becomes visible once the administrator is identified. A timeout here or
        // on the busy wait returns null, so the caller's QVERIFY fails.
        if (!QTest::qWaitFor([&] { return app->window().command(board::BoardCommand::Edit).isVisible(); },
                             kWaitMs))
            return nullptr;
        if (!QTest::qWaitFor([&] { return !app->controller().busy(); }, kWaitMs))
            return nullptr;
        return app;
    }

    // Clears the error list and the question count, so each test counts only this editor's
    // reports. m_answer is not reset and keeps its last value. When no condition field is given,
    // 剩余天数 is used. load() is called here, and the tests read rows right after open() returns.
    std::unique_ptr<OrderEditorWindow> open(const board::EditorRights &rights, const QString &user,
                                            const board::EditorOptions &options = {})
    {
        m_errors.clear();
        m_asked = 0;
        board::EditorOptions withCondition = options;
        if (withCondition.conditionField.isEmpty())
            withCondition.conditionField = u("剩余天数");
        auto editor = std::make_unique<OrderEditorWindow>(*m_session, rights, user, withCondition);
        // Messages are collected here instead of being shown, for the tests to count and match.
        editor->setErrorSink([this](const QString &text) { m_errors << text; });
        // Every question counts once and gets m_answer, so a test decides the answer in advance.
        editor->setQuestion([this](const QString &) {
            ++m_asked;
            return m_answer;
        });
        editor->load();
        return editor;
    }

    // Reads the field through the other session, so the result is what the server holds, not the
    // editor's model.
    QString stored(qint64 id, const char *field)
    {
        const net::Reply reply = qlkb::test::waitForReply(
            *m_other,
            m_other->select(QStringLiteral("select %1 from orderform where id=%2").arg(u(field)).arg(id)));
        return reply.result.value(0, u(field)).toString();
    }

    // The alias gives the single result column a name to read it by.
    qint64 count()
    {
        return qlkb::test::waitForReply(
                   *m_other, m_other->select(QStringLiteral("select count(*) as cnt from orderform")))
            .result.value(0, u("cnt"))
            .toInteger();
    }

    // Opens the SQLite file under the running server directly. It is used for schema changes,
    // triggers and data set-up.
    void fileStatement(const char *sql)
    {
        db::Database file("Provider=SQLite;Data Source='" + m_server.databasePath().toStdString() + "'");
        file.execute(sql);
    }

    test::BoardEnvironment m_environment;
    QTemporaryDir m_programFolder;
    ServerProcess m_server{12};
    std::unique_ptr<net::BoardSession> m_session;
    std::unique_ptr<net::BoardSession> m_other;
    // Filled by the error sink of the editor last opened and cleared by each open().
    QStringList m_errors;
    int m_asked = 0;
    // closingPostsTheRowInEditOrAsks leaves this true for the tests after it.
    bool m_answer = false;
};

// Creates the application and runs the private slots in declaration order. Later tests depend on
// that order, since some rows stay changed.
QTEST_MAIN(TestOrderEditor)
#include "test_order_editor.moc"
