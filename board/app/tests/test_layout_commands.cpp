// Adjust mode on an offscreen board driven by keys and the mouse: selection, highlight, drags, Ctrl+arrows,
// font sizes, and what leaving it writes, also when the writes fail. With QLKB_GRAB_DIR set, the board in
// adjust mode is saved there as a PNG.
#include "board_app/layout_commands.h"
#include "board_ui/board_window.h"
#include "board_ui/effect_label.h"
#include "board_ui/marquee_widget.h"

#include "board_core/board_settings.h"
#include "board_paint/fonts.h"
#include "board_screens/board_data_source.h"
#include "board_screens/grid_columns.h"
#include "board_screens/grid_layout.h"
#include "board_screens/screen_controller.h"
#include "board_ui/board_screens.h"
#include "board_ui/totals_screen.h"
#include "settings/ini_file.h"
#include "test_support/review_pictures.h"
#include "test_support/test_fonts.h"
#include "test_support/waits.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace qlkb::board;

namespace {

// A data source that never has rows: the rotation runs, the screens stay empty.
class SilentSource : public screens::BoardDataSource
{
public:
    // The answer is a failure delivered on a later event-loop turn, never inside select itself, so
    // the controller sees an offline source and the screens get no rows.
    void select(const QString &, Done done) override
    {
        QTimer::singleShot(0, [done = std::move(done)] {
            done(screens::SelectOutcome::failure(QStringLiteral("offline")));
        });
    }
};

// This returns a copy with only the size changed. The Board gives every text element size 20,
// which leavingWritesTheLayout reads back from the INI file.
ElementFont sized(const ElementFont &font, int size)
{
    ElementFont f = font;
    f.font.size = size;
    return f;
}

// An offscreen board with its elements apart from each other and from the screens.
struct Board
{
    SilentSource source;
    screens::ScreenController controller{source};
    BoardWindow window;
    LayoutCommands layout{window, controller};
    QStringList failures;

    // The elements are placed apart in the upper 450 pixels and the screens fill the rest, so a
    // click or drag at an element's centre reaches only that element. Tests use (780, 300) as a
    // point on the background.
    Board()
    {
        window.coverPrimaryScreen();
        const char *texts[] = {"一号标题", "二号标题", "三号标题", "12:00"};
        const QPoint places[] = {{10, 10}, {400, 10}, {10, 100}, {400, 100}};
        // Titles are numbered from 1; the fourth is the element that everyElement calls the clock.
        for (int i = 1; i <= 4; ++i) {
            window.title(i).setElementFont(sized(window.title(i).elementFont(), 20));
            window.title(i).setText(QString::fromUtf8(texts[i - 1]));
            window.title(i).move(places[i - 1]);
        }
        window.pageInfo().setElementFont(sized(window.pageInfo().elementFont(), 20));
        window.pageInfo().setText(QStringLiteral("1/3"));
        window.pageInfo().move(10, 200);
        window.marquee().setElementFont(sized(window.marquee().elementFont(), 20));
        window.marquee().setText(QString::fromUtf8("跑马灯消息"));
        window.marquee().setGeometry(400, 200, 300, 60);
        // The solid 105x105 logo is large enough for dragLogo's (100, 100) grip to land on it.
        QImage logo(105, 105, QImage::Format_RGB32);
        logo.fill(QColor(200, 40, 40));
        window.logo().setPixmap(QPixmap::fromImage(logo));
        window.logo().setGeometry(250, 300, 105, 105);
        window.screens().setGeometry(0, 450, window.width(), window.height() - 450);
        window.screens().grid().setGridColumns(screens::boardGridColumns());
        // With Rotate's toggled signal driving the controller, the Rotate action that adjust mode
        // switches shows up in controller.isRunning(), which the tests check.
        QObject::connect(&window.command(BoardCommand::Rotate), &QAction::toggled, &controller,
                         &screens::ScreenController::setRunning);
        // Rotation starts running, so the first Rotate trigger in the switching test pauses it.
        controller.setRunning(true);
        // Failures are collected here instead of being shown. failureBoxDoesNotBlockTheBoard
        // clears this sink to reach the box path.
        layout.setFailureSink([this](const QString &text) { failures << text; });
        window.show();
    }
    QWindow *handle() { return window.windowHandle(); }
    // The default modifier is Ctrl, so key(Qt::Key_F12) sends Ctrl+F12; pass Qt::NoModifier for a
    // bare key.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(&window, Qt::Key(key), modifiers);
    }
    void click(QWidget &element)
    {
        QTest::mouseClick(handle(), Qt::LeftButton, {}, element.geometry().center());
    }
    // There is a halfway move before the final move. For by = (37, 23), QPoint division rounds, so
    // the cursor passes from + (19, 12) before reaching from + (37, 23).
    void drag(QWidget &element, QPoint by)
    {
        const QPoint from = element.geometry().center();
        QTest::mousePress(handle(), Qt::LeftButton, {}, from);
        QTest::mouseMove(handle(), from + by / 2);
        QTest::mouseMove(handle(), from + by);
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, from + by);
    }
    // Labels report their own font size. Any other widget falls back to the marquee's font, so
    // this is meaningful only for the text elements.
    int fontSize(QWidget &element)
    {
        if (auto *label = qobject_cast<EffectLabel *>(&element))
            return label->elementFont().font.size;
        return window.marquee().elementFont().font.size;
    }
};

struct ElementCase
{
    const char *name;
    LayoutElement element;
};

// The names are checked against the elements' object names, except for the logo, and are used as
// INI section names and key prefixes such as "title1_left".
const ElementCase everyElement[] = {
    {"title1", LayoutElement::Title1},     {"title2", LayoutElement::Title2},
    {"title3", LayoutElement::Title3},     {"title4", LayoutElement::Clock},
    {"PageInfo", LayoutElement::PageInfo}, {"Marquee", LayoutElement::Marquee},
    {"logo", LayoutElement::Logo},
};

} // namespace

class TestLayoutCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qlkb::paint::installFontSubstitutions();
        QApplication::setFont(qlkb::test::testFont(12)); // the widgets' own text
    }

    // Each test gets a fresh QLBillboard.ini path in the temporary folder.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_folder = m_dir.path() + u'/';
        m_ini = std::make_unique<qlkb::settings::IniFile>(m_folder + QStringLiteral("QLBillboard.ini"));
    }

    // The INI object is released before its folder is emptied. The folder is then recreated,
    // because m_dir outlives the single test.
    void cleanup()
    {
        m_ini.reset();
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    // Ctrl+A on: the check mark, rotation standing, the grid taking input, the hints. Off: rotation back
    // on (also after the pause command), the grid read-only, no hints.
    void switchingStopsAndRestartsTheRotation()
    {
        Board board;
        QVERIFY(QTest::qWaitForWindowExposed(&board.window, qlkb::test::kWaitMs));
        // Pausing first shows that leaving adjust mode restarts the rotation even after the
        // operator paused it.
        board.window.command(BoardCommand::Rotate).trigger(); // paused by the operator
        QVERIFY(!board.controller.isRunning());
        // The page info carries the layout hint even before adjust mode is entered.
        QCOMPARE(board.window.pageInfo().toolTip(), layoutHint()); // from the start
        QVERIFY(board.window.title(1).toolTip().isEmpty());

        board.key(Qt::Key_A);
        QVERIFY(board.window.command(BoardCommand::Adjust).isChecked());
        QVERIFY(board.layout.adjusting());
        QVERIFY(!board.controller.isRunning());
        QVERIFY(board.window.screens().isEnabled());
        QVERIFY(board.window.screens().grid().adjusting());
        QCOMPARE(board.window.title(3).toolTip(), layoutHint());
        QCOMPARE(board.window.marquee().toolTip(), layoutHint());
        QVERIFY(layoutHint().startsWith(QString::fromUtf8("鼠标直接拖动\r\n或单击选中后：\r\nCtrl+←：左移")));
        QVERIFY(layoutHint().endsWith(QString::fromUtf8("Ctrl+F11：减小字号\r\nCtrl+F12：增大字号")));

        board.key(Qt::Key_A);
        QVERIFY(!board.layout.adjusting());
        QVERIFY(board.controller.isRunning());
        QVERIFY(board.window.command(BoardCommand::Rotate).isChecked());
        QVERIFY(!board.window.screens().isEnabled());
        QVERIFY(!board.window.screens().grid().adjusting());
        QVERIFY(board.window.pageInfo().toolTip().isEmpty());
        QVERIFY(board.window.title(3).toolTip().isEmpty());
        // setSettings was never called, so leaving writes nothing and reports no failure.
        QVERIFY(board.failures.isEmpty()); // no settings file: nothing written, nothing failed
    }

    // Every element follows the mouse with the left button held; the release selects it, and the text
    // elements are highlighted. Outside adjust mode a drag moves nothing.
    void everyElementIsDraggedAndSelected()
    {
        Board board;
        QVERIFY(QTest::qWaitForWindowExposed(&board.window, qlkb::test::kWaitMs));
        QWidget &title = board.window.title(1);
        const QPoint before = title.pos();
        board.drag(title, {37, 23});
        // Outside adjust mode a full drag leaves the title where it was.
        QCOMPARE(title.pos(), before);

        board.window.command(BoardCommand::Adjust).trigger();
        // Each element must move by exactly the drag, (37, 23), and end up selected; only the text
        // elements are highlighted.
        for (const ElementCase &c : everyElement) {
            QWidget *element = board.layout.widgetOf(c.element);
            QVERIFY2(element, c.name);
            if (c.element != LayoutElement::Logo)
                QCOMPARE(element->objectName(), QString::fromUtf8(c.name));
            const QPoint at = element->pos();
            board.drag(*element, {37, 23});
            QVERIFY2(element->pos() == at + QPoint(37, 23), c.name);
            QCOMPARE(board.layout.selected(), c.element);
            QCOMPARE(board.layout.highlighted(c.element), c.element != LayoutElement::Logo);
        }
        // The cursor leaving the board (onto another monitor) takes an element only so far that it still
        // shows.
        QLabel &logo = board.window.logo();
        // This grips the logo at an offset from its corner and jumps straight to the target
        // without a halfway move, as when the cursor leaves the board.
        const auto dragLogo = [&](QPoint grip, QPoint to) {
            QTest::mousePress(board.handle(), Qt::LeftButton, {}, logo.pos() + grip);
            QTest::mouseMove(board.handle(), to);
            QTest::mouseRelease(board.handle(), Qt::LeftButton, {}, to);
        };
        // Gripped at (100, 100) and dropped at (1, 1), the logo would sit at (-99, -99); the
        // expected position is (0, 0).
        dragLogo({100, 100}, {1, 1});
        QCOMPARE(logo.pos(), QPoint(0, 0));
        logo.move(board.window.width() - 110, 300);
        // Unclamped, the logo would land at (width - 3, 308). The expected x is held at width -
        // kKeepOnBoard while y follows the cursor to 308.
        dragLogo({2, 2}, {board.window.width() - 1, 310});
        QCOMPARE(logo.pos(), QPoint(board.window.width() - kKeepOnBoard, 308));

        // A click on the background ends the selection and the highlight.
        board.click(board.window.title(2));
        QVERIFY(board.layout.highlighted(LayoutElement::Title2));
        // A click at (780, 300) lands on the background.
        QTest::mouseClick(board.handle(), Qt::LeftButton, {}, QPoint(780, 300));
        QCOMPARE(board.layout.selected(), LayoutElement::None);
        QVERIFY(!board.layout.highlighted(LayoutElement::Title2));
    }

    void keysMoveAndSizeTheSelectedElement()
    {
        Board board;
        QVERIFY(QTest::qWaitForWindowExposed(&board.window, qlkb::test::kWaitMs));
        EffectLabel &title = board.window.title(2);
        board.window.command(BoardCommand::Adjust).trigger();
        board.click(title);

        const struct
        {
            const char *what;
            int key;
            Qt::KeyboardModifiers modifiers;
            QPoint move; // expected change of the position
            int grow;    // expected change of the font size
        } steps[] = {
            {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, {-2, 0}, 0},
            {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, {2, 0}, 0},
            {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier, {0, 2}, 0},
            {"Ctrl+Shift+Up", Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, {0, -2}, 0},
            {"Ctrl+F12", Qt::Key_F12, Qt::ControlModifier, {0, 0}, 4},
            {"Ctrl+F11", Qt::Key_F11, Qt::ControlModifier, {0, 0}, -4},
            {"Left alone", Qt::Key_Left, Qt::NoModifier, {0, 0}, 0},
            {"F12 alone", Qt::Key_F12, Qt::NoModifier, {0, 0}, 0},
            {"Alt+Left", Qt::Key_Left, Qt::AltModifier, {0, 0}, 0},
        };
        // Each step is checked against the state just before it, so the steps do not depend on
        // each other: Ctrl with an arrow moves 2 pixels (Shift changes nothing), Ctrl+F12 and
        // Ctrl+F11 change the size by 4, and a key without Ctrl or with Alt does nothing.
        for (const auto &s : steps) {
            const QPoint at = title.pos();
            const int size = board.fontSize(title);
            board.key(s.key, s.modifiers);
            QVERIFY2(title.pos() == at + s.move, s.what);
            QVERIFY2(board.fontSize(title) == size + s.grow, s.what);
        }

        // Growing the font grows the element; the floors hold.
        const QSize small = title.size();
        board.key(Qt::Key_F12);
        QVERIFY(title.width() > small.width() && title.height() > small.height());
        // The size starts at 24 after the Ctrl+F12 above and the top at 10. Twenty rounds of -4
        // and -2 go well past both floors, so they end at kStepMinFontSize and kLayoutMinTop.
        for (int i = 0; i < 20; ++i) {
            board.key(Qt::Key_F11);
            board.key(Qt::Key_Up);
        }
        QCOMPARE(board.fontSize(title), kStepMinFontSize);
        QCOMPARE(title.y(), kLayoutMinTop);
        // From x = 2, one Ctrl+Left would reach 0; the result must be kLayoutMinLeft.
        title.move(2, title.y());
        board.key(Qt::Key_Left);
        QCOMPARE(title.x(), kLayoutMinLeft);
        for (int i = 0; i < 500; ++i)
            board.key(Qt::Key_Right);
        // Ctrl+Right stops where the title's right edge meets the board's right edge.
        QCOMPARE(title.x(), board.window.width() - title.width());
        QCoreApplication::processEvents(); // the grid's scroll bar shows after its range changed
        qlkb::test::grabForReview(&board.window, QStringLiteral("layout_adjust_mode"));

        // The logo moves but has no font; nothing selected, keys do nothing; outside adjust mode neither.
        QLabel &logo = board.window.logo();
        // The logo takes Ctrl+Down but not the font key and is never highlighted. After a
        // background click, and after leaving adjust mode, which clears the selection, Ctrl+Down
        // moves nothing.
        board.click(logo);
        const QPoint logoAt = logo.pos();
        board.key(Qt::Key_F12);
        board.key(Qt::Key_Down);
        QCOMPARE(logo.pos(), logoAt + QPoint(0, 2));
        QVERIFY(!board.layout.highlighted(LayoutElement::Logo));
        QTest::mouseClick(board.handle(), Qt::LeftButton, {}, QPoint(780, 300));
        board.key(Qt::Key_Down);
        QCOMPARE(logo.pos(), logoAt + QPoint(0, 2));
        board.click(logo);
        board.window.command(BoardCommand::Adjust).trigger();
        QCOMPARE(board.layout.selected(), LayoutElement::None);
        board.key(Qt::Key_Down);
        QCOMPARE(logo.pos(), logoAt + QPoint(0, 2));
    }

    // In adjust mode a double-click still asks for a text element's font, and the totals numbers (not the
    // gauge beside them) tell that a double-click sets their font.
    void doubleClicksAndTheTotalsHint()
    {
        Board board;
        // The spy is attached before the window is exposed so no request can be missed.
        QSignalSpy wanted(&board.window, &BoardWindow::fontEditRequested);
        QVERIFY(QTest::qWaitForWindowExposed(&board.window, qlkb::test::kWaitMs));
        board.window.command(BoardCommand::Adjust).trigger();
        QTest::mouseDClick(board.handle(), Qt::LeftButton, {}, board.window.title(3).geometry().center());
        QCOMPARE(wanted.count(), 1);
        QCOMPARE(wanted.first().first().value<QWidget *>(), &board.window.title(3));
        QCOMPARE(board.layout.selected(), LayoutElement::Title3);

        screens::TotalsScreen &totals = board.window.screens().totals();
        board.window.screens().showScreen(2);
        totals.setTotals({QStringLiteral("12345"), QStringLiteral("678"), 5});
        QPoint number(-1, -1);
        // This scans the totals screen on a 4-pixel grid for the first point over a number and
        // takes that point plus (4, 4). (5, 5) is then used as a point off the numbers.
        for (int y = 0; y < totals.height() && number.x() < 0; y += 4)
            for (int x = 0; x < totals.width() && number.x() < 0; x += 4)
                if (totals.numberAt({x, y}))
                    number = QPoint(x, y) + QPoint(4, 4);
        QVERIFY(number.x() >= 0);
        const auto hintAt = [&totals](QPoint at) {
            // This sends the tooltip help event straight to the screen, as a hover would, without
            // waiting for the tooltip delay.
            QHelpEvent help(QEvent::ToolTip, at, totals.mapToGlobal(at));
            QApplication::sendEvent(&totals, &help);
        };
        hintAt(number);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), qlkb::test::kWaitMs);
        QCOMPARE(QToolTip::text(), QString::fromUtf8("双击设置字体"));
        hintAt(QPoint(5, 5));
        QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), qlkb::test::kWaitMs);
    }

    // The mouse on the grid's header resizes and moves columns in adjust mode only; a resized process
    // column takes the others along.
    void gridColumnsFollowTheMouseOnlyInAdjustMode()
    {
        Board board;
        QVERIFY(QTest::qWaitForWindowExposed(&board.window, qlkb::test::kWaitMs));
        screens::OrderGridView &grid = board.window.screens().grid();
        // The process columns first, within reach on this small board.
        QList<screens::GridColumn> processFirst = screens::boardGridColumns();
        // stable_partition moves the process columns to the front while keeping the order within
        // each group, so col_gx1 is within the visible part of the header.
        std::stable_partition(processFirst.begin(), processFirst.end(), [](const screens::GridColumn &c) {
            return c.kind == screens::ColumnKind::Process;
        });
        grid.setGridColumns(processFirst);
        QHeaderView *header = grid.horizontalHeader();
        const auto onHeader = [&](int x) {
            return header->mapTo(&board.window, QPoint(x, header->height() / 2));
        };
        const auto dragOnHeader = [&](int fromX, int toX) {
            QTest::mousePress(board.handle(), Qt::LeftButton, {}, onHeader(fromX));
            QTest::mouseMove(board.handle(), onHeader((fromX + toX) / 2));
            QTest::mouseMove(board.handle(), onHeader(toX));
            QTest::mouseRelease(board.handle(), Qt::LeftButton, {}, onHeader(toX));
        };
        const auto visualOf = [&grid](const QString &name) {
            const QList<screens::GridColumn> columns = grid.gridColumns();
            for (int i = 0; i < columns.size(); ++i)
                if (columns[i].name == name)
                    return i;
            return -1;
        };
        // This is the last pixel of the named column's section, where a press resizes the column.
        const auto edgeOf = [&](const QString &name) {
            const int logical = header->logicalIndex(visualOf(name));
            return header->sectionViewportPosition(logical) + header->sectionSize(logical) - 1;
        };
        // This is the centre of the section at a visual index, where a press drags the column.
        const auto middleOf = [&](int visual) {
            const int logical = header->logicalIndex(visual);
            return header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2;
        };
        const QList<screens::GridColumn> before = grid.gridColumns();
        const QString gx1 = QStringLiteral("col_gx1");
        const auto widthOf = [&grid, &visualOf](const QString &name) {
            return grid.gridColumns()[visualOf(name)].width;
        };

        dragOnHeader(edgeOf(gx1), edgeOf(gx1) + 30);
        dragOnHeader(middleOf(1), middleOf(0) - 5);
        // Outside adjust mode neither the resize nor the move changes the columns.
        QCOMPARE(grid.gridColumns(), before);

        board.window.command(BoardCommand::Adjust).trigger();
        const int width = widthOf(gx1);
        dragOnHeader(edgeOf(gx1), edgeOf(gx1) + 30);
        QCOMPARE(widthOf(gx1), width + 30);
        // col_gx9 ends at gx1's new width, which the test expects because the process columns
        // share one width.
        QCOMPARE(widthOf(QStringLiteral("col_gx9")), width + 30);
        const QString second = grid.gridColumns()[1].name;
        // Dropping column 1 near x = 3 moves it to the front.
        dragOnHeader(middleOf(1), 3);
        QCOMPARE(grid.gridColumns()[0].name, second);
    }

    // Leaving writes every position and font size and grid.ini anew, also without any change.
    void leavingWritesTheLayout()
    {
        Board board;
        board.layout.setSettings(m_ini.get(), m_folder);
        // This key is written before leaving to show that writing the layout keeps other keys in a
        // section.
        m_ini->writeString(u"title1", u"FontName", u"黑体");
        QVERIFY(QTest::qWaitForWindowExposed(&board.window, qlkb::test::kWaitMs));
        // The mode is entered and left with no change, yet every position, font size and grid.ini
        // is still written.
        board.window.command(BoardCommand::Adjust).trigger();
        board.window.command(BoardCommand::Adjust).trigger();
        QVERIFY(board.failures.isEmpty());
        for (const ElementCase &c : everyElement) {
            QWidget *element = board.layout.widgetOf(c.element);
            // Positions go under [system] as <name>_left and <name>_top; font sizes go under each
            // element's own section.
            QCOMPARE(m_ini->readInteger(u"system", QString::fromUtf8(c.name) + QStringLiteral("_left"), -1),
                     element->x());
            QCOMPARE(m_ini->readInteger(u"system", QString::fromUtf8(c.name) + QStringLiteral("_top"), -1),
                     element->y());
            if (c.element != LayoutElement::Logo)
                QCOMPARE(m_ini->readInteger(QString::fromUtf8(c.name), u"FontSize", -1), 20);
        }
        QCOMPARE(m_ini->readString(u"title1", u"FontName", {}), QString::fromUtf8("黑体")); // the rest stays
        QVERIFY(!m_ini->hasKey(u"logo", u"FontSize"));

        // A moved column and a new size go out with the next switch.
        board.window.command(BoardCommand::Adjust).trigger();
        board.click(board.window.title(3));
        // Ctrl+F12 takes title3 from 20 to 24. Moving the last header section to the front changes
        // the first column that grid.ini must store.
        board.key(Qt::Key_F12);
        QHeaderView *header = board.window.screens().grid().horizontalHeader();
        header->moveSection(header->count() - 1, 0);
        const QString first = board.window.screens().grid().gridColumns().first().field;
        board.window.command(BoardCommand::Adjust).trigger();
        QCOMPARE(m_ini->readInteger(u"title3", u"FontSize", -1), 24);
        QFile grid(m_folder + QStringLiteral("grid.ini"));
        QVERIFY(grid.open(QIODevice::ReadOnly));
        const std::optional<screens::GridLayout> stored = screens::parseGridLayout(grid.readAll());
        QVERIFY(stored);
        QCOMPARE(stored->columns.first().field, first);
    }

    // Both files refused (their folder is gone): adjust mode still ends completely and the operator is
    // told once, naming both.
    void failedWritesStillEndAdjustMode()
    {
        // The folder named "gone" is never created, so writing either file fails.
        const QString gone = m_folder + QStringLiteral("gone/");
        qlkb::settings::IniFile ini(gone + QStringLiteral("QLBillboard.ini"));
        Board board;
        board.layout.setSettings(&ini, gone);
        QVERIFY(QTest::qWaitForWindowExposed(&board.window, qlkb::test::kWaitMs));
        board.window.command(BoardCommand::Adjust).trigger();
        board.window.command(BoardCommand::Adjust).trigger();
        QVERIFY(!board.window.command(BoardCommand::Adjust).isChecked());
        QVERIFY(board.controller.isRunning());
        QVERIFY(!board.window.screens().grid().adjusting());
        QVERIFY(!board.window.screens().isEnabled());
        // Both failures arrive as one message that names both files.
        QCOMPARE(board.failures.size(), 1);
        QVERIFY2(board.failures.first().contains(QStringLiteral("Unable to write to ")),
                 qPrintable(board.failures.first()));
        QVERIFY2(board.failures.first().contains(QStringLiteral("QLBillboard.ini")),
                 qPrintable(board.failures.first()));
        QVERIFY2(board.failures.first().contains(QStringLiteral("grid.ini")),
                 qPrintable(board.failures.first()));
    }

    // Without a test's sink the failure waits in a box that does not hold up the board; the next failure
    // replaces it.
    void failureBoxDoesNotBlockTheBoard()
    {
        // A directory named grid.ini makes that file unwritable while QLBillboard.ini can still be
        // written.
        QVERIFY(QDir(m_folder).mkdir(QStringLiteral("grid.ini")));
        Board board;
        // Clearing the sink makes failures go to a box on the board instead.
        board.layout.setFailureSink({});
        board.layout.setSettings(m_ini.get(), m_folder);
        QVERIFY(QTest::qWaitForWindowExposed(&board.window, qlkb::test::kWaitMs));
        const auto boxes = [&board] {
            QList<QMessageBox *> shown;
            for (QMessageBox *box : board.window.findChildren<QMessageBox *>())
                if (box->isVisible())
                    shown << box;
            return shown;
        };
        // Two rounds of failures still leave exactly one visible box, so the second failure
        // replaced the first. The triggers return without anyone closing a box.
        for (int round = 0; round < 2; ++round) {
            board.window.command(BoardCommand::Adjust).trigger();
            board.window.command(BoardCommand::Adjust).trigger(); // returns without anyone closing a box
            QTRY_COMPARE_WITH_TIMEOUT(boxes().size(), 1, qlkb::test::kWaitMs);
        }
        QMessageBox *box = boxes().first();
        QCOMPARE(box->windowModality(), Qt::NonModal);
        QVERIFY(box->text().contains(QStringLiteral("grid.ini")));
        QVERIFY(board.controller.isRunning());
        // 10 is title1's x from the Board constructor.
        QCOMPARE(m_ini->readInteger(u"system", u"title1_left", -1), 10); // the other file was written
        qlkb::test::grabForReview(box, QStringLiteral("layout_write_failure"));
    }

private:
    QTemporaryDir m_dir;
    QString m_folder;
    std::unique_ptr<qlkb::settings::IniFile> m_ini;
};

QTEST_MAIN(TestLayoutCommands)
#include "test_layout_commands.moc"
