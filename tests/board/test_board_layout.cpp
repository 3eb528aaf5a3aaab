// The board's layout through a restart: a board connected to a real data server is rearranged in adjust
// mode with the mouse and keys, and a second board started from the same folder shows every element,
// font size and grid column where the first one left them.
#include "board_app/board_application.h"
#include "board_ui/effect_label.h"
#include "board_ui/marquee_widget.h"
#include "db/database.h"
#include "server_process.h"
#include "test_support/board_environment.h"

#include "board_ui/board_screens.h"
#include "settings/ini_file.h"

#include <QAction>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace qlkb;
using board::BoardCommand;

namespace {

// The text elements' font: one that scripts/install-deps installs, not whatever the machine falls back to.
const QString kFont = QStringLiteral("Noto Sans CJK SC");
// The longest wait for the server's answers, also on a loaded machine.
constexpr int kWaitMs = 30000;

struct Placed
{
    QPoint title1, title2, title3, clock, pageInfo, logo;
    int title2Size = 0;
    QList<QPair<QString, int>> columns; // field and width of the shown columns, in display order

    bool operator==(const Placed &) const = default;
};

Placed placedOn(board::BoardWindow &window)
{
    Placed p;
    p.title1 = window.title(1).pos();
    p.title2 = window.title(2).pos();
    p.title3 = window.title(3).pos();
    p.clock = window.title(4).pos();
    p.pageInfo = window.pageInfo().pos();
    p.logo = window.logo().pos();
    p.title2Size = window.title(2).elementFont().font.size;
    for (const board::screens::GridColumn &c : window.screens().grid().gridColumns())
        if (c.visible)
            p.columns.append({c.field, c.width});
    return p;
}

char *toString(const Placed &p)
{
    QString text;
    for (QPoint at : {p.title1, p.title2, p.title3, p.clock, p.pageInfo, p.logo})
        text += QStringLiteral("(%1,%2) ").arg(at.x()).arg(at.y());
    text += QStringLiteral("size %1 columns").arg(p.title2Size);
    for (const auto &c : p.columns)
        text += QStringLiteral(" %1:%2").arg(c.first).arg(c.second);
    return qstrdup(text.toUtf8().constData());
}

} // namespace

class TestBoardLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(m_environment.startServer(m_server), qPrintable(m_environment.error()));
        QVERIFY(m_folder.isValid());
    }

    void layoutSurvivesARestart()
    {
        // The elements apart from each other, above a grid in the lower half of the board: one line of the
        // text elements' font at its largest size here (title 2 grows to 32 points) and a gap between rows.
        if (!QFontDatabase::hasFamily(kFont))
            QSKIP("the font Noto Sans CJK SC (fonts-noto-cjk) is not installed");
        QFont largest(kFont);
        largest.setPointSize(32);
        const int row = QFontMetrics(largest).height() + 20;
        const QPoint title2At(10, 10 + row);
        const QPoint logoAt(420, 10 + 2 * row + 30);
        {
            settings::IniFile ini(folder() + QStringLiteral("QLBillboard.ini"));
            settings::IniFile::Batch batch(ini);
            const struct
            {
                const char *name;
                QPoint at;
            } places[] = {{"title1", {10, 10}},           {"title2", title2At},
                          {"title3", {10, 10 + 2 * row}}, {"title4", {420, 10}},
                          {"PageInfo", {420, 10 + row}},  {"logo", logoAt}};
            for (const auto &p : places) {
                ini.writeInteger(u"system", QString::fromUtf8(p.name) + QStringLiteral("_left"), p.at.x());
                ini.writeInteger(u"system", QString::fromUtf8(p.name) + QStringLiteral("_top"), p.at.y());
                ini.writeInteger(QString::fromUtf8(p.name), u"FontSize", 24);
                ini.writeString(QString::fromUtf8(p.name), u"FontName", kFont);
            }
            ini.writeString(u"system", u"title1", u"一号标题");
            ini.writeString(u"system", u"title2", u"二号");
            ini.writeString(u"system", u"title3", u"三号标题");
            ini.writeInteger(u"system", u"Grid_Left", 0);
            ini.writeInteger(u"system", u"Grid_top", 420);
            ini.writeInteger(u"system", u"Grid_Height", 300);
            batch.commit();
        }

        Placed left;
        {
            board::BoardApplication app(QStringLiteral("127.0.0.1"));
            app.setProgramFolder(folder());
            QVERIFY(app.start());
            QVERIFY(app.settingsLoaded());
            board::BoardWindow &window = app.window();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(window.title(2).pos(), title2At);
            QVERIFY(!window.title(2).text().isEmpty());
            QWindow *handle = window.windowHandle();

            QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
            QVERIFY(app.layoutCommands().adjusting());
            QVERIFY(!app.controller().isRunning());

            // The mouse drags title 1 and the logo.
            const auto drag = [handle](QWidget &element, QPoint by) {
                const QPoint from = element.pos() + QPoint(5, 5);
                QTest::mousePress(handle, Qt::LeftButton, {}, from);
                QTest::mouseMove(handle, from + by);
                QTest::mouseRelease(handle, Qt::LeftButton, {}, from + by);
            };
            drag(window.title(1), {31, 17});
            drag(window.logo(), {-43, 29});
            QCOMPARE(window.title(1).pos(), QPoint(41, 27));
            QCOMPARE(window.logo().pos(), logoAt + QPoint(-43, 29));

            // Keys move title 2 and grow its font.
            QTest::mouseClick(handle, Qt::LeftButton, {}, window.title(2).pos() + QPoint(5, 5));
            for (int key :
                 {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_F12, Qt::Key_F12})
                QTest::keyClick(&window, Qt::Key(key), Qt::ControlModifier);
            QCOMPARE(window.title(2).pos(), title2At + QPoint(6, 2));
            QCOMPARE(window.title(2).elementFont().font.size, 32);

            // The grid: the last column to the front, the first shown one wider, one hidden.
            board::screens::OrderGridView &grid = window.screens().grid();
            QHeaderView *header = grid.horizontalHeader();
            header->moveSection(header->count() - 1, 0);
            header->resizeSection(header->logicalIndex(1), 133);
            grid.setColumnShown(2, false);

            QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
            QVERIFY(!app.layoutCommands().adjusting());
            QVERIFY(app.controller().isRunning());
            left = placedOn(window);
        }
        QCOMPARE(left.columns.value(1).second, 133);

        board::BoardApplication again(QStringLiteral("127.0.0.1"));
        again.setProgramFolder(folder());
        QVERIFY(again.start());
        QVERIFY(QTest::qWaitForWindowExposed(&again.window()));
        QCOMPARE(placedOn(again.window()), left);
    }

    // An element dragged over the grid stays in sight while it is dragged and selected; when adjust mode
    // ends, the board's own stacking is back (the one a restart shows).
    void selectedElementLiesAboveTheGrid()
    {
        if (!QFontDatabase::hasFamily(kFont))
            QSKIP("the font Noto Sans CJK SC (fonts-noto-cjk) is not installed");
        {
            db::Database file("Provider=SQLite;Data Source='" + m_server.databasePath().toStdString() + "'");
            file.execute("update marquee set msg = '跑马灯' where id = 1"); // an empty marquee is hidden
        }
        {
            settings::IniFile ini(folder() + QStringLiteral("QLBillboard.ini"));
            settings::IniFile::Batch batch(ini);
            for (const char *element : {"PageInfo", "Marquee"})
                ini.writeString(QString::fromUtf8(element), u"FontName", kFont);
            batch.commit();
        }
        board::BoardApplication app(QStringLiteral("127.0.0.1"));
        app.setProgramFolder(folder());
        QVERIFY(app.start());
        board::BoardWindow &window = app.window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget &grid = window.screens();
        QWindow *handle = window.windowHandle();
        const auto topmostAt = [&window](QPoint at) {
            QWidget *w = window.childAt(at);
            while (w && w->parentWidget() != &window)
                w = w->parentWidget();
            return w;
        };
        // A point where the element is not covered by another one.
        const auto inSight = [&](QWidget &element) {
            for (int y = element.y() + 2; y < element.geometry().bottom(); y += 8)
                for (int x = element.x() + 2; x < element.geometry().right(); x += 8)
                    if (topmostAt({x, y}) == &element)
                        return QPoint(x, y);
            return QPoint();
        };
        // Where an element and the grid overlap.
        const auto overGrid = [&grid](const QWidget &element) {
            return element.geometry() & grid.geometry();
        };
        // The marquee's text and the page numbers come with the board's first answers; an element without
        // its text has no size to drag it by.
        QTRY_VERIFY_WITH_TIMEOUT(window.marquee().isVisible() && !window.pageInfo().text().isEmpty(),
                                 kWaitMs);
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(app.layoutCommands().adjusting());

        QWidget *previous = nullptr;
        QPoint previousAt;
        const QPoint targets[] = {grid.geometry().topLeft() + QPoint(60, 60), grid.geometry().center(),
                                  grid.geometry().center() + QPoint(0, 60)};
        int i = 0;
        for (QWidget *element :
             {static_cast<QWidget *>(&window.logo()), static_cast<QWidget *>(&window.pageInfo()),
              static_cast<QWidget *>(&window.marquee())}) {
            const QPoint from = inSight(*element);
            QVERIFY(!from.isNull());
            QTest::mousePress(handle, Qt::LeftButton, {}, from);
            QTest::mouseMove(handle, targets[i]);
            QVERIFY(overGrid(*element).isValid());
            QCOMPARE(topmostAt(overGrid(*element).center()), element); // while dragged
            QTest::mouseRelease(handle, Qt::LeftButton, {}, targets[i++]);
            QCOMPARE(topmostAt(overGrid(*element).center()), element); // while selected
            // The element selected before is back where the board's order puts it.
            if (previous)
                QVERIFY(topmostAt(previousAt) != previous);
            previous = element;
            previousAt = overGrid(*element).center();
        }
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!app.layoutCommands().adjusting());
        QCOMPARE(topmostAt(overGrid(window.marquee()).center()), &grid);
    }

private:
    QString folder() const { return m_folder.path() + u'/'; }

    test::BoardEnvironment m_environment;
    QTemporaryDir m_folder;
    ServerProcess m_server;
};

QTEST_MAIN(TestBoardLayout)
#include "test_board_layout.moc"
