#include "sqlite_test_source.h"

#include "board_screens/paging.h"
#include "board_ui/board_screens.h"
#include "board_ui/chart_screen.h"
#include "board_ui/screen_settings.h"
#include "board_ui/step_images.h"

#include "board_paint/fonts.h"
#include "test_support/test_fonts.h"
#include "test_support/waits.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qlkb::board::screens;
using qlkb::board::screens::testing::SqliteTestSource;

namespace {

ResultTable page(const QStringList &columns, const QList<QList<QVariant>> &rows)
{
    return ResultTable{columns, rows};
}

GridColumn column(const QString &field, ColumnKind kind, int width = 100)
{
    return GridColumn{QStringLiteral("col_") + field, field, field, width, true, kind};
}

// Share of the pixels in `area` of `image` that pass `test`.
template <typename Test> double share(const QImage &image, const QRect &area, Test test)
{
    int hits = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++all;
            if (test(image.pixelColor(x, y)))
                ++hits;
        }
    }
    return all ? double(hits) / all : 0;
}

// Shaded pixels of a colour: the named channel clearly above the other two.
bool bluish(const QColor &c)
{
    return c.blue() > c.red() + 60 && c.blue() > c.green() + 60;
}
bool reddish(const QColor &c)
{
    return c.red() > c.green() + 60 && c.red() > c.blue() + 60;
}
bool greenish(const QColor &c)
{
    return c.green() > c.red() + 60 && c.green() > c.blue() + 60;
}
bool white(const QColor &c)
{
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

QByteArray solidJpeg(const QColor &colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

} // namespace

class ScreensUiTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Where the pictures of the tests go: QLKB_SCREENS_PNG_DIR, else a temporary folder.
    QString pictureFolder() const
    {
        const QString folder = qEnvironmentVariableIsSet("QLKB_SCREENS_PNG_DIR")
                                   ? qEnvironmentVariable("QLKB_SCREENS_PNG_DIR")
                                   : m_dir.path();
        QDir().mkpath(folder);
        return folder;
    }

    // Renders the grid with `columns` over `rows` (40 px rows, 20 px header, no background).
    QImage renderGrid(const QList<GridColumn> &columns, const ResultTable &rows, const GridLook &look = {})
    {
        OrderGridView view;
        GridLook l = look;
        l.contentFont = l.headerFont = qlkb::test::testFont(12);
        l.rowHeight = 40;
        l.headerHeight = 20;
        view.setLook(l);
        view.setGridColumns(columns);
        view.gridModel().setPage(rows);
        view.resize(600, 20 + 40 * 4);
        return view.grab().toImage();
    }

private slots:
    void initTestCase()
    {
        qlkb::paint::installFontSubstitutions();
        QApplication::setFont(qlkb::test::testFont(12)); // the widgets' own text
    }

    void rowColourFollowsTheConditionField()
    {
        OrderGridModel model;
        model.setColumns({column(QStringLiteral("订单编号"), ColumnKind::Text),
                          column(QStringLiteral("剩余天数"), ColumnKind::Text)});
        model.setPage(page({QStringLiteral("订单编号"), QStringLiteral("剩余天数"), QStringLiteral("差额")},
                           {{QStringLiteral("PO1"), 3, 1},
                            {QStringLiteral("PO2"), 7, 1},
                            {QStringLiteral("PO3"), QVariant(), 1},
                            {QStringLiteral("PO4"), 31, 1}}));
        ColouringSettings settings; // 剩余天数, upward, 5/10/20/30
        model.setColouring(RowColouring(settings));
        const auto colourOf = [&](int row, int col) {
            return model.index(row, col).data(Qt::ForegroundRole);
        };
        QCOMPARE(colourOf(0, 0).value<QColor>(), QColor(Qt::red));  // stored 255 is red
        QCOMPARE(colourOf(0, 1).value<QColor>(), QColor(Qt::red));  // the whole row
        QCOMPARE(colourOf(1, 0).value<QColor>(), QColor(Qt::blue)); // stored 0xFF0000 is blue
        QVERIFY(!colourOf(2, 0).isValid());                         // null colours nothing
        QVERIFY(!colourOf(3, 0).isValid());                         // in no band

        model.setColouringEnabled(false); // adjust mode
        QVERIFY(!colourOf(0, 0).isValid());
        model.setColouringEnabled(true);

        // A condition field the grid has no column for colours nothing, also when the page carries it.
        settings.conditionField = 1; // 差额
        model.setColouring(RowColouring(settings));
        QVERIFY(!colourOf(0, 0).isValid());
        // A condition chosen later works without anything being rebound.
        settings.conditionField = 0;
        model.setColouring(RowColouring(settings));
        QVERIFY(colourOf(0, 0).isValid());
    }

    void processColumnsAsBarsAndImages()
    {
        const ResultTable rows = page({QStringLiteral("工序1_"), QStringLiteral("工序2_")},
                                      {{50, 100}, {0, 30}, {QStringLiteral("x"), QVariant()}});
        QList<GridColumn> columns{column(QStringLiteral("工序1_"), ColumnKind::Process, 200),
                                  column(QStringLiteral("工序2_"), ColumnKind::Process, 200)};
        GridLook look;
        look.process.barColours[0] = 0xFF0000; // blue
        const QImage bars = renderGrid(columns, rows, look);
        bars.save(QDir(pictureFolder()).filePath(QStringLiteral("cells-bars.png")));
        // Row 1, column 1 at 50 %: blue on the left half of the cell, not on the right.
        QVERIFY(share(bars, QRect(15, 35, 70, 10), bluish) > 0.8);
        QVERIFY(share(bars, QRect(120, 35, 70, 10), bluish) < 0.05);
        // Non-numeric value: no bar.
        QVERIFY(share(bars, QRect(15, 115, 170, 10), bluish) < 0.05);

        look.process.asBars = false;
        look.process.doneImages[1] = 3; // the red disc for 100 in column 2
        const QImage images = renderGrid(columns, rows, look);
        images.save(QDir(pictureFolder()).filePath(QStringLiteral("cells-images.png")));
        const QRect row1col2(200 + 90, 20 + 12, 20, 16);
        QVERIFY(share(images, row1col2, reddish) > 0.3);
        const QRect row2col2(200 + 90, 60 + 12, 20, 16); // 30: no picture
        QVERIFY(share(images, row2col2, white) > 0.95);
    }

    void yesNoAndPictureColumns()
    {
        const ResultTable rows = page({QStringLiteral("是否字段"), QStringLiteral("图片字段")},
                                      {{-1, solidJpeg(QColor(0, 200, 0))}, {0, QByteArray("not a jpeg")}});
        QList<GridColumn> columns{column(QStringLiteral("是否字段"), ColumnKind::YesNo, 100),
                                  column(QStringLiteral("图片字段"), ColumnKind::Picture, 100)};
        GridLook look;
        look.yesImage = 3; // red disc for true
        const QImage image = renderGrid(columns, rows, look);
        image.save(QDir(pictureFolder()).filePath(QStringLiteral("cells-yesno-picture.png")));
        QVERIFY(share(image, QRect(42, 32, 16, 16), reddish) > 0.3);
        QVERIFY(share(image, QRect(42, 72, 16, 16), white) > 0.95);    // false: no picture
        QVERIFY(share(image, QRect(105, 25, 90, 30), greenish) > 0.9); // stretched JPEG
        QVERIFY(share(image, QRect(105, 65, 90, 30), white) > 0.9);    // broken picture: nothing
    }

    void totalsNumbersFitTheirBoxes()
    {
        TotalsNumberLook look;
        look.font = qlkb::test::testFont(64);
        look.font.setPointSize(48); // as the settings give it
        look.effect.shadow = true;
        const QSize box(250, 129);
        QCOMPARE(fittingFont(QStringLiteral("42"), look, box).pointSizeF(), 48.0);
        const QString large = QStringLiteral("123456789");
        const QFont fitted = fittingFont(large, look, box);
        QVERIFY(fitted.pointSizeF() < 48.0);
        const QSize need = qlkb::paint::effectTextSize(large, fitted, look.effect);
        QVERIFY2(need.width() <= box.width() && need.height() <= box.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(need.width()).arg(need.height())));
        QCOMPARE(fittingFont(large, look, QSize(3, 3)).pointSizeF(), kMinNumberPointSize);
    }

    void columnsNarrowedToFitTheGrid()
    {
        OrderGridView view;
        view.setGridColumns(boardGridColumns());
        view.resize(1200, 400);
        const auto shownWidth = [&view] {
            int sum = 0;
            for (int c = 0; c < view.model()->columnCount(); ++c) {
                if (!view.horizontalHeader()->isSectionHidden(c))
                    sum += view.horizontalHeader()->sectionSize(c);
            }
            return sum;
        };
        QVERIFY(shownWidth() <= view.viewport()->width());
        QVERIFY(shownWidth() > view.viewport()->width() - 40);
        QCOMPARE(view.gridColumns(), boardGridColumns()); // the own widths stay as they are
        view.setAdjusting(true);
        int own = 0;
        for (const GridColumn &c : boardGridColumns())
            own += c.visible ? c.width : 0;
        QCOMPARE(shownWidth(), own);
        // Columns past the right edge are within reach of the scroll bar while adjusting.
        QScrollBar *scroll = view.horizontalScrollBar();
        QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QVERIFY(scroll->maximum() > 0);
        scroll->setValue(scroll->maximum());
        view.setAdjusting(false);
        QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(scroll->value(), 0);
    }

    void processColumnsResizeTogether()
    {
        OrderGridView view;
        view.setGridColumns(boardGridColumns());
        view.setAdjusting(true);
        QSignalSpy edited(&view, &OrderGridView::columnsEdited);
        const QList<GridColumn> before = view.gridColumns();
        int third = -1;
        for (int i = 0; i < before.size(); ++i) {
            if (before[i].name == QStringLiteral("col_gx3"))
                third = i;
        }
        QVERIFY(third >= 0);
        view.horizontalHeader()->resizeSection(third, 80);
        QVERIFY(!edited.isEmpty());
        for (const GridColumn &c : view.gridColumns()) {
            if (c.kind == ColumnKind::Process)
                QCOMPARE(c.width, 80);
            else if (c.visible)
                QCOMPARE(c.width, before[before.indexOf(c)].width);
        }
    }

    // In adjust mode the header moves columns and its right-click offers the column chooser; what the
    // grid then reports is what grid.ini stores. Outside adjust mode none of it is reachable.
    void columnChooserAndMovesInAdjustMode()
    {
        QWidget board;
        board.resize(900, 400);
        auto *view = new OrderGridView(&board);
        view->setGeometry(0, 0, 900, 400);
        view->setGridColumns({column(QStringLiteral("a"), ColumnKind::Text),
                              column(QStringLiteral("b"), ColumnKind::Text),
                              column(QStringLiteral("c"), ColumnKind::Text)});
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board, qlkb::test::kWaitMs));
        QVERIFY(!view->openColumnChooser(QPoint(10, 10)));

        view->setAdjusting(true);
        QSignalSpy edited(view, &OrderGridView::columnsEdited);
        view->horizontalHeader()->moveSection(2, 0); // c to the front
        QVERIFY(!edited.isEmpty());
        edited.clear();

        // A right-click on the header opens the chooser in display order.
        const QPoint onHeader = view->horizontalHeader()->mapTo(&board, QPoint(150, 10));
        QTest::mouseClick(board.windowHandle(), Qt::RightButton, {}, onHeader);
        QMenu *chooser = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((chooser = view->findChild<QMenu *>()) && chooser->isVisible(),
                                 qlkb::test::kWaitMs);
        QStringList captions;
        for (QAction *item : chooser->actions())
            captions << item->text();
        QCOMPARE(captions, (QStringList{"c", "a", "b"}));
        chooser->actions().at(1)->setChecked(false); // hide a
        QVERIFY(!edited.isEmpty());
        chooser->close();

        QList<GridColumn> columns = view->gridColumns();
        QCOMPARE(columns.size(), 3);
        QCOMPARE(columns[0].field, QStringLiteral("c"));
        QCOMPARE(columns[1].field, QStringLiteral("a"));
        QVERIFY(!columns[1].visible);
        QVERIFY(view->horizontalHeader()->isSectionHidden(view->horizontalHeader()->logicalIndex(1)));
        QVERIFY(columns[0].visible && columns[2].visible);

        // The last shown column stays: its item is disabled and hiding it directly does nothing.
        view->setColumnShown(0, false);
        chooser = view->openColumnChooser(QPoint(10, 10));
        QVERIFY(chooser);
        QVERIFY(!chooser->actions().at(2)->isEnabled());
        QVERIFY(chooser->actions().at(1)->isEnabled()); // a hidden column can come back
        view->setColumnShown(2, false);
        QVERIFY(view->gridColumns()[2].visible);

        // Leaving adjust mode closes the chooser; the layout stays.
        QPointer<QMenu> open(chooser);
        view->setAdjusting(false);
        QTRY_VERIFY_WITH_TIMEOUT(!open, qlkb::test::kWaitMs);
        QCOMPARE(view->gridColumns()[0].field, QStringLiteral("c"));
        QVERIFY(!view->gridColumns()[0].visible);
    }

    void settingsLoadAppliesToTheScreens()
    {
        QTemporaryDir folderDir;
        const QString folder = folderDir.path() + u'/';
        QFile grid(folder + QStringLiteral("grid.ini"));
        QVERIFY(grid.open(QIODevice::WriteOnly));
        grid.write(serializeGridLayout(GridLayout{{{QStringLiteral("客户"), 150, true},
                                                   {QStringLiteral("工序2_"), 60, true},
                                                   {QStringLiteral("合格数量"), 90, true}}}));
        grid.close();

        qlkb::board::BoardSettings s;
        s.gridLeft = 10;
        s.gridTop = 20;
        s.gridWidth = -5; // nonsense: the grid still shows
        s.gridHeight = 600;
        s.conditionField = 2; // 合格数量: colours because grid.ini brought its column back
        s.processColumnStyle = 0;
        s.gridTransparent = true;
        s.chartDirection = 3;
        BoardScreens screens;
        applyScreenSettings(screens, s, folder);
        QCOMPARE(screens.geometry(), QRect(10, 20, kMinGridSide, 600));
        const QList<GridColumn> columns = screens.grid().gridColumns();
        QCOMPARE(columns[0].field, QStringLiteral("客户"));
        QCOMPARE(columns[0].width, 150);
        QCOMPARE(columns[1].field, QStringLiteral("工序2_"));
        QCOMPARE(columns[2].field, QStringLiteral("合格数量"));
        QCOMPARE(screens.grid().gridModel().colouring().fieldName(), QStringLiteral("合格数量"));
        QVERIFY(!screens.grid().look().process.asBars);
        QVERIFY(screens.grid().look().background.isNull()); // no ChartGridBack.bmp yet
        QVERIFY(screens.chart().look().backImage.isNull());

        // The background renderer wrote its bitmap; a direction out of range keeps the one in use.
        QImage bmp(64, 48, QImage::Format_RGB32);
        bmp.fill(QColor(10, 20, 30));
        QVERIFY(bmp.save(folder + QStringLiteral("ChartGridBack.bmp"), "BMP"));
        s.chartDirection = 42;
        s.conditionField = 77;
        applyScreenSettings(screens, s, folder);
        QVERIFY(!screens.grid().look().background.isNull());
        QVERIFY(!screens.chart().look().backImage.isNull());
        QCOMPARE(screens.chart().look().direction, qlkb::paint::ChartGradientDirection::RightLeft);
        QVERIFY(!screens.grid().gridModel().colouring().active());
        QCOMPARE(screens.grid().gridColumns(), columns); // a second load does not pile columns up

        // Without GridTransparent the grid keeps its picture; the chart drops it once the file is gone.
        s.gridTransparent = false;
        QVERIFY(QFile::remove(folder + QStringLiteral("ChartGridBack.bmp")));
        applyScreenSettings(screens, s, folder);
        QVERIFY(!screens.grid().look().background.isNull());
        QVERIFY(screens.chart().look().backImage.isNull());

        // Adjust mode wrote the layout: it reads back as it was on screen.
        QVERIFY(saveGridLayout(screens, folder).isEmpty());
        BoardScreens again;
        applyScreenSettings(again, s, folder);
        QCOMPARE(again.grid().gridColumns(), screens.grid().gridColumns());
    }

    void fieldCaptionsFromTheServer()
    {
        SqliteTestSource db(m_dir.filePath(QStringLiteral("captions.db")));
        db.exec(QStringLiteral(
            "CREATE TABLE fieldset (id INTEGER, Field_Name TEXT, DispName TEXT, width INTEGER, "
            "IFDisp INTEGER, show_order INTEGER)"));
        db.exec(QStringLiteral("INSERT INTO fieldset VALUES (1, '订单编号', '单号', 70, -1, 2), "
                               "(2, '工序1', '下料', 50, -1, 1)"));
        BoardScreens screens;
        screens.grid().setGridColumns(boardGridColumns());
        loadFieldCaptions(screens, db);
        QTRY_COMPARE_WITH_TIMEOUT(screens.grid().gridModel().headerData(1, Qt::Horizontal).toString(),
                                  QStringLiteral("单号"), qlkb::test::kWaitMs);
        for (const GridColumn &c : screens.grid().gridColumns()) {
            if (c.field == QStringLiteral("工序1_"))
                QCOMPARE(c.caption, QStringLiteral("下料"));
        }
    }

    // The chart screen keeps its drawn frame between repaints; a new chart, look or size must never show
    // the frame of the one before: each picture equals that of a screen made afresh with the same state.
    void chartFrameFollowsDataLookAndSize()
    {
        const ChartSpec chart = *chartForScreen(3);
        auto table = [&chart](int lines) {
            ResultTable t;
            t.columns = {chart.labelColumn, chart.orderedColumn, chart.doneColumn};
            for (int i = 0; i < lines; ++i)
                t.rows.append({QStringLiteral("%1号线").arg(i + 1), 100 * (i + 1), 60 * (i + 1)});
            return t;
        };
        auto fresh = [&](const ResultTable &rows, const qlkb::paint::ChartLook &look, QSize size) {
            ChartScreen screen;
            screen.resize(size);
            screen.setLook(look);
            screen.setChart(chart, rows);
            return screen.grab().toImage();
        };
        qlkb::paint::ChartLook look;
        ChartScreen screen;
        screen.resize(600, 400);
        screen.setLook(look);
        screen.setChart(chart, table(3));
        const QImage first = screen.grab().toImage();
        QCOMPARE(screen.grab().toImage(), first);

        screen.setChart(chart, table(5));
        QImage now = screen.grab().toImage();
        QVERIFY(now != first);
        QCOMPARE(now, fresh(table(5), look, {600, 400}));

        look.view3D = !look.view3D;
        screen.setLook(look);
        now = screen.grab().toImage();
        QCOMPARE(now, fresh(table(5), look, {600, 400}));

        screen.resize(800, 300);
        now = screen.grab().toImage();
        QCOMPARE(now.size(), QSize(800, 300));
        QCOMPARE(now, fresh(table(5), look, {800, 300}));
    }

    // Runs the six screens on a 300-order database at the default grid rectangle and keeps a picture of each
    // (QLKB_SCREENS_PNG_DIR, else a temporary folder).
    void allSixScreens()
    {
        SqliteTestSource db(m_dir.filePath(QStringLiteral("board.db")));
        qlkb::board::screens::testing::makeOrders(db, 300);
        ScreenController controller(db);
        BoardScreens screens;
        screens.resize(1200, 800);
        screens.follow(controller);
        GridLook look;
        look.contentFont = qlkb::test::testFont(21);
        look.headerFont = qlkb::test::testFont(21);
        look.headerFont.setBold(true);
        look.rowHeight = 80;
        look.headerHeight = 60;
        screens.grid().setLook(look);
        screens.grid().setGridColumns(boardGridColumns());
        screens.grid().gridModel().setColouring(RowColouring(ColouringSettings{}));
        RotationSettings settings;
        settings.refreshSeconds = 3600;
        controller.restart(settings);
        const QString folder = pictureFolder();
        const auto grabAs = [&](const QString &name) {
            QTRY_VERIFY_WITH_TIMEOUT(!controller.busy(), qlkb::test::kWaitMs);
            const QImage image = screens.grab().toImage();
            QVERIFY(image.save(QDir(folder).filePath(name)));
        };
        grabAs(QStringLiteral("screen1-orders.png"));
        QCOMPARE(screens.visibleScreen(), 1);
        QCOMPARE(screens.grid().gridModel().rowCount(), 8);
        const int pages = countPages(300, 8);
        for (int i = 1; i <= pages; ++i) { // through the pages, then the last page once more
            controller.step();
            QTRY_VERIFY_WITH_TIMEOUT(!controller.busy(), qlkb::test::kWaitMs);
        }
        QCOMPARE(screens.visibleScreen(), 1);
        for (int screen = 2; screen <= 6; ++screen) {
            controller.step();
            grabAs(QStringLiteral("screen%1.png").arg(screen));
            QCOMPARE(screens.visibleScreen(), screen);
        }
        QVERIFY(screens.totals().totals().rate > 0);
        QCOMPARE(screens.chart().data().labels.size(), 7); // the months of the line chart
    }
};

QTEST_MAIN(ScreensUiTest)
#include "test_screens_ui.moc"
