// Renders every background kind and picture style, both chart kinds in 2D and 3D, the gauge, progress
// bars, effect texts and the semi-transparent panel into PNG files of a folder, for looking at them:
// paint_gallery OUT_DIR
#include "board_paint/background.h"
#include "board_paint/chart.h"
#include "board_paint/color.h"
#include "board_paint/effect_text.h"
#include "board_paint/fonts.h"
#include "board_paint/gauge.h"
#include "board_paint/panel_painting.h"
#include "board_paint/progress_bar.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

using namespace qlkb::paint;

namespace {

// Six labels with two series of six values, one value per label; the third member of each series
// is left empty.
ChartData sampleBars()
{
    ChartData data;
    data.title = QStringLiteral("产线订单&完成");
    data.labels = {QStringLiteral("一线"), QStringLiteral("二线"), QStringLiteral("三线"),
                   QStringLiteral("四线"), QStringLiteral("五线"), QStringLiteral("包装线")};
    data.series = {{QStringLiteral("订单数量"), {1200, 860, 1530, 640, 990, 410}, {}},
                   {QStringLiteral("完成数量"), {1040, 860, 1210, 300, 720, 405}, {}}};
    return data;
}

ChartData sampleLines()
{
    ChartData data;
    data.title = QStringLiteral("按月下单交付");
    // Twelve labels built from the numbers 1 to 12, padded to two digits, and two series of twelve
    // values.
    for (int m = 1; m <= 12; ++m)
        data.labels << QStringLiteral("2026-%1").arg(m, 2, 10, QLatin1Char('0'));
    data.series = {{QStringLiteral("下单数量"),
                    {820, 940, 1100, 1020, 1380, 1460, 1290, 1510, 1620, 1480, 1700, 1850},
                    {}},
                   {QStringLiteral("完成数量"),
                    {760, 900, 1010, 990, 1200, 1400, 1250, 1390, 1500, 1460, 1590, 1610},
                    {}}};
    return data;
}

void save(const QImage &image, const QString &path)
{
    // A failed write is only reported on stderr; the run goes on, and main still returns 0.
    if (!image.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// A picture with vertical stripes of four colours and a diagonal band, to see the panel's blend.
QImage stripedPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    const QColor colors[] = {QColor(0xD0, 0x30, 0x30), QColor(0xF0, 0xE0, 0x40), QColor(0x30, 0x90, 0x40),
                             QColor(0x20, 0x40, 0xB0)};
    // Stripes 24 pixels wide cycle through the four colours from left to right.
    for (int x = 0, i = 0; x < size.width(); x += 24, ++i)
        p.fillRect(x, 0, 24, size.height(), colors[i % 4]);
    p.setPen(QPen(Qt::white, 10));
    // The 10-pixel white line runs from the bottom-left corner to the top-right.
    p.drawLine(0, size.height(), size.width(), 0);
    return image;
}

// A small picture for the panel's skin: a checker with a ring.
QImage skinPicture()
{
    QImage image(48, 32, QImage::Format_RGB32);
    QPainter p(&image);
    // 8-pixel squares, six across and four down; (x + y) / 8 changes between odd and even from
    // square to square, giving the checker.
    for (int y = 0; y < 32; y += 8)
        for (int x = 0; x < 48; x += 8)
            p.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? QColor(0xE8, 0xC0, 0x90) : QColor(0x90, 0x60, 0x30));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x20, 0x20, 0x60), 3));
    // An antialiased ring 20 pixels across, centred at (24, 16).
    p.drawEllipse(QRect(14, 6, 20, 20));
    return image;
}

// The panel as it shows on screen at `at` over `backdrop`: its background captured from there, its
// image cut to its outline.
void drawPanelOver(QImage &backdrop, QPoint at, const PanelShape &shape, const PanelLook &look)
{
    const auto outline = buildPanelOutline(shape);
    // With no outline nothing is drawn, and the backdrop stays as it was.
    if (!outline)
        return;
    // The part of the backdrop under the panel's window, converted to the format paintPanel works
    // in, is the background the panel is painted over and blended toward.
    const QImage capture = backdrop.copy(QRect(at, outline->window)).convertToFormat(kPanelImageFormat);
    const QImage image = paintPanel(shape, *outline, look, capture);
    QPainter p(&backdrop);
    // The clip lets the window's corners outside the outline keep showing the backdrop, as on
    // screen.
    p.setClipRegion(panelRegion(*outline).translated(at));
    p.drawImage(at, image);
}

// Every shape (rows) in every face style (columns) over `backdrop`, once flat and once turned.
QImage panelSheet(const QImage &backdrop)
{
    const QSize cell(250, 190);
    // Six by six cells of 250 x 190. The backdrop is scaled to the 1500 x 1140 sheet, which is the
    // size both callers pass, and converted for painting.
    QImage sheet = backdrop.scaled(cell.width() * 6, cell.height() * 6).convertToFormat(QImage::Format_RGB32);
    const PanelKind kinds[] = {PanelKind::Rect, PanelKind::RoundRect, PanelKind::Ellipse};
    const PanelSkin skin = makePanelSkin(skinPicture());
    for (int row = 0; row < 6; ++row) {
        PanelShape shape;
        // Rows cycle the three kinds twice: rows 0 to 2 are flat, and rows 3 to 5 are turned by
        // 250 tenths, that is 25 degrees.
        shape.kind = kinds[row % 3];
        shape.width = 200;
        shape.height = 110;
        shape.angle = row < 3 ? 0 : 250;
        shape.bevelOuter = PanelBevel::Raised;
        shape.bevelWidth = 4;
        shape.borderWidth = 3;
        shape.bevelInner = PanelBevel::Lowered;
        shape.bevelWidthInner = 2;
        for (int col = 0; col < 6; ++col) {
            PanelLook look;
            look.color = 0x804020;
            look.color1 = 0x804020;
            look.semiPercent = 45;
            look.font.setPixelSize(18);
            look.fontColor = 0xFFFFFF;
            // The single & marks the T to be underlined, as panelCaptionPieces splits it.
            look.caption = QStringLiteral("总计 &Totals");
            look.captionAngle = shape.angle; // the caption turns with the panel
            // Column 0 has a flat face. Columns 1 and 2 have gradients toward a second colour with
            // embossed and pressed captions, and column 2's gradient is turned to 450 tenths.
            // Columns 3 to 5 use the skin with the skin mode taken from the column, and column 5's
            // caption is drawn before the blend.
            switch (col) {
            case 0:
                break;
            case 1:
                look.color1 = 0x40C0F0;
                look.caption3d = PanelCaption3d::Embossed;
                break;
            case 2:
                look.color1 = 0x40C0F0;
                look.gradientAngle = 450;
                look.caption3d = PanelCaption3d::Pressed;
                break;
            default:
                look.skin = skin;
                look.skinMode = static_cast<PanelSkinMode>(col - 3);
                look.captionTransparent = col == 5;
                break;
            }
            // Each panel starts 10 pixels into its cell.
            const QPoint at(col * cell.width() + 10, row * cell.height() + 10);
            drawPanelOver(sheet, at, shape, look);
        }
    }
    return sheet;
}

} // namespace

int main(int argc, char **argv)
{
    // Without a platform set, the offscreen one is used so the gallery runs without a display; a
    // platform set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installFontSubstitutions();
    // The output folder is the first argument, or gallery under the working directory; any missing
    // parents are created.
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery"));
    QDir().mkpath(out.path());

    // Backgrounds: all ten kinds on one sheet, dark blue to sky blue.
    {
        const QSize tile(384, 216);
        QImage sheet(tile.width() * 5, tile.height() * 2, QImage::Format_RGB32);
        QPainter p(&sheet);
        // Five tiles across and two down, each labelled with its kind's index in its top-left
        // corner; gradientKindFromIndex is dereferenced for every index below kGradientKindCount.
        for (int k = 0; k < kGradientKindCount; ++k) {
            BackgroundLook look;
            look.start = boardColor(0x6B2D0A);
            look.end = boardColor(15780518);
            look.kind = *gradientKindFromIndex(k);
            const QPoint at((k % 5) * tile.width(), (k / 5) * tile.height());
            p.drawImage(at, renderBackground(tile, look));
            p.setPen(Qt::white);
            p.drawText(QRect(at, tile).adjusted(6, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                       QString::number(k));
        }
        // Ending the painter before saving finishes all drawing into the sheet.
        p.end();
        save(sheet, out.filePath(QStringLiteral("backgrounds.png")));
    }
    // Picture styles with a small picture (so Center, Clip and Tiled show the gradient around it).
    {
        QImage picture(120, 80, QImage::Format_RGB32);
        {
            QPainter pp(&picture);
            QLinearGradient g(0, 0, 120, 80);
            g.setColorAt(0, QColor(250, 200, 60));
            g.setColorAt(1, QColor(200, 60, 40));
            pp.fillRect(picture.rect(), g);
            pp.setPen(QPen(Qt::white, 3));
            pp.drawEllipse(QRect(20, 10, 80, 60));
        }
        const QSize tile(384, 216);
        QImage sheet(tile.width() * 5, tile.height(), QImage::Format_RGB32);
        QPainter p(&sheet);
        for (int s = 0; s < kPictureStyleCount; ++s) {
            BackgroundSettings settings;
            // One tile per style index with otherwise default settings; the sheet has room for
            // five.
            settings.imageStyle = s;
            p.drawImage(QPoint(s * tile.width(), 0),
                        renderBackground(tile, backgroundLookFor(settings, picture)));
        }
        p.end();
        save(sheet, out.filePath(QStringLiteral("pictures.png")));
    }
    // Charts as the board shows them at full HD.
    for (bool view3D : {true, false}) {
        ChartLook look;
        look.view3D = view3D;
        look.gradientStart = boardColor(0xFFFFFF);
        look.gradientEnd = boardColor(0xFF0000);
        const QString suffix = view3D ? QStringLiteral("3d") : QStringLiteral("2d");
        save(renderChart({1200, 800}, ChartKind::Bars, sampleBars(), look),
             out.filePath(QStringLiteral("chart-bars-%1.png").arg(suffix)));
        save(renderChart({1200, 800}, ChartKind::Lines, sampleLines(), look),
             out.filePath(QStringLiteral("chart-lines-%1.png").arg(suffix)));
    }
    // Chart gradient directions, small.
    {
        const QSize tile(320, 200);
        QImage sheet(tile.width() * 5, tile.height() * 2, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&sheet);
        // Ten directions, five across and two down; each chart's title is replaced by its
        // direction index so the tiles can be told apart.
        for (int d = 0; d < 10; ++d) {
            ChartLook look;
            look.direction = *chartGradientDirectionFromIndex(d);
            look.titleFont.setPointSize(12);
            ChartData data = sampleBars();
            data.title = QString::number(d);
            paintChart(p, QRect(QPoint((d % 5) * tile.width(), (d / 5) * tile.height()), tile),
                       ChartKind::Bars, data, look);
        }
        p.end();
        save(sheet, out.filePath(QStringLiteral("chart-directions.png")));
    }
    // Hard data: negative, huge, many, empty.
    {
        ChartLook look;
        ChartData negative = sampleBars();
        // Mixes negative, zero, fractional and very large values in one series.
        negative.series[0].values = {-300, 0, 1.5e9, 42.25, -7, 100};
        negative.title = QStringLiteral("负数、零与大数");
        ChartData many;
        many.title = QStringLiteral("两百个点");
        many.series = {{QString(), {}, {}}, {QString(), {}, {}}};
        // 200 points in two series with empty names; i * 37 % 101 stays within 0..100 and i * 53 %
        // 89 within 0..88, so the values are scattered but bounded.
        for (int i = 0; i < 200; ++i) {
            many.labels << QStringLiteral("客户%1").arg(i);
            many.series[0].values << (i * 37 % 101);
            many.series[1].values << (i * 53 % 89);
        }
        QImage sheet(1600, 500, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&sheet);
        paintChart(p, QRect(0, 0, 800, 500), ChartKind::Bars, negative, look);
        paintChart(p, QRect(800, 0, 800, 500), ChartKind::Lines, many, look);
        p.end();
        save(sheet, out.filePath(QStringLiteral("chart-hard.png")));
        // A chart with a title but no labels or series.
        save(renderChart({600, 400}, ChartKind::Bars, ChartData{QStringLiteral("空"), {}, {}}, look),
             out.filePath(QStringLiteral("chart-empty.png")));
    }
    // Gauge and process bars.
    {
        QImage sheet(900, 320, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor(24, 48, 96));
        QPainter p(&sheet);
        GaugeLook look;
        look.fill = boardColor(0x00C000);
        look.track = boardColor(0x505050);
        look.inner = boardColor(0xF0F0F0);
        // One gauge with set colours at 72.4 and one with default colours at 100.
        paintGauge(p, QRect(10, 10, 300, 300), 72.4, look);
        GaugeLook defaults;
        paintGauge(p, QRect(320, 10, 300, 300), 100, defaults);
        // Six bars at 0, 20, ..., 100, stacked 48 pixels apart.
        for (int i = 0; i <= 5; ++i)
            paintProgressBar(p, QRect(640, 20 + i * 48, 240, 40), i * 20, boardColor(0x8000));
        p.end();
        save(sheet, out.filePath(QStringLiteral("gauge.png")));
    }
    // Effect texts as the board's elements carry them, on the default board background.
    {
        const QSize size(1600, 900);
        QImage sheet = renderBackground(size, backgroundLookFor({0x6B2D0A, 15780518, 9, 3}, {}));
        QPainter p(&sheet);
        QFont big(QStringLiteral("宋体"), 48);
        big.setBold(true);
        TextEffect title1; // shadow and gradient, end colour red
        title1.shadow = true;
        title1.gradual = true;
        title1.gradualEnd = boardColor(255);
        paintEffectText(p, QRect(0, 10, 1600, 110), QStringLiteral("青岚生产订单看板"), big, Qt::black,
                        title1, Qt::AlignHCenter | Qt::AlignVCenter);
        TextEffect title2; // gradient orange
        title2.gradual = true;
        title2.gradualStart = title2.gradualEnd = boardColor(33023);
        paintEffectText(p, QRect(40, 130, 760, 90), QStringLiteral("二号车间 装配线"),
                        QFont(QStringLiteral("宋体"), 36), Qt::black, title2);
        TextEffect total; // TotalOrder
        total.shadow = true;
        total.gradual = true;
        total.gradualStart = boardColor(16711680);
        total.gradualEnd = boardColor(16711808);
        paintEffectText(p, QRect(820, 130, 360, 90), QStringLiteral("12580"),
                        QFont(QStringLiteral("宋体"), 44), Qt::black, total);
        TextEffect qualify; // TotalQualify
        qualify.shadow = true;
        qualify.gradual = true;
        qualify.gradualStyle = 4;
        qualify.gradualStart = boardColor(32768);
        qualify.gradualEnd = boardColor(65280);
        paintEffectText(p, QRect(1180, 130, 400, 90), QStringLiteral("11873"),
                        QFont(QStringLiteral("宋体"), 44), Qt::black, qualify);
        struct Sample
        {
            QString caption;
            TextEffect effect;
        };
        QList<Sample> samples;
        // e is reset to its defaults before each sample, so every sample shows one effect; the
        // semi-transparent sample adds a shadow.
        TextEffect e;
        e.outline = true;
        samples.append({QStringLiteral("描边 Outline"), e});
        e = {};
        e.blur = 40;
        samples.append({QStringLiteral("模糊 Blur"), e});
        e = {};
        e.noise = 120;
        samples.append({QStringLiteral("噪点 Noise"), e});
        e = {};
        e.spray = 40;
        samples.append({QStringLiteral("喷溅 Spray"), e});
        e = {};
        e.angle = 15;
        samples.append({QStringLiteral("旋转 15°"), e});
        e = {};
        e.horzMirror = true;
        samples.append({QStringLiteral("水平镜像"), e});
        e = {};
        e.alpha = 40;
        e.shadow = true;
        samples.append({QStringLiteral("半透明+阴影"), e});
        e = {};
        e.texture = true;
        {
            // A 24 x 24 tile of two colours in 12-pixel squares, used as the texture fill.
            QImage tex(24, 24, QImage::Format_RGB32);
            QPainter tp(&tex);
            tp.fillRect(tex.rect(), QColor(200, 120, 20));
            tp.fillRect(QRect(0, 0, 12, 12), QColor(250, 220, 80));
            tp.fillRect(QRect(12, 12, 12, 12), QColor(250, 220, 80));
            tp.end();
            e.texturePicture = tex;
        }
        samples.append({QStringLiteral("纹理 Texture"), e});
        // The samples fill a grid of four columns of 400 x 150 cells, starting at y 260.
        for (int i = 0; i < samples.size(); ++i) {
            const QRect cell((i % 4) * 400, 260 + (i / 4) * 160, 400, 150);
            paintEffectText(p, cell, samples[i].caption, QFont(QStringLiteral("宋体"), 30),
                            QColor(20, 30, 90), samples[i].effect, Qt::AlignCenter);
        }
        // A default effect, to compare with the others.
        TextEffect marquee;
        paintEffectText(p, QRect(0, 600, 1600, 80), QStringLiteral("安全生产 质量第一 —— 本月交付目标 98%"),
                        QFont(QStringLiteral("楷体_GB2312"), 36), QColor(200, 0, 0), marquee,
                        Qt::AlignCenter);
        GaugeLook gauge;
        gauge.fill = boardColor(0x00B000);
        gauge.track = boardColor(0x404040);
        gauge.inner = boardColor(0xFFFFFF);
        paintGauge(p, QRect(40, 690, 200, 200), 94.4, gauge);
        p.end();
        save(sheet, out.filePath(QStringLiteral("effect-text.png")));
    }
    // A chart screen as the board shows it: the chart over the saved grid part of the background, so
    // the chart looks transparent, with the title above it.
    {
        const QSize screen(1920, 1080);
        const QRect grid(80, 200, 1200, 800);
        QImage board = renderBackground(screen, backgroundLookFor({0x6B2D0A, 15780518, 6, 3}, {}));
        QPainter p(&board);
        ChartLook look;
        // The grid area is copied before the chart is painted, so the chart gets only the
        // background behind it.
        look.backImage = board.copy(grid);
        look.titleColor = Qt::white;
        paintChart(p, grid, ChartKind::Bars, sampleBars(), look);
        // The title and gauge are painted after the chart, over the same board.
        TextEffect title;
        title.shadow = true;
        title.gradual = true;
        title.gradualEnd = boardColor(255);
        QFont titleFont(QStringLiteral("宋体"), 54);
        paintEffectText(p, QRect(0, 40, 1920, 120), QStringLiteral("青岚科技 生产看板"), titleFont, Qt::black,
                        title, Qt::AlignCenter);
        GaugeLook gauge;
        gauge.fill = boardColor(0x00B000);
        gauge.track = boardColor(0x404040);
        gauge.inner = boardColor(0xFFFFFF);
        paintGauge(p, QRect(1360, 300, 480, 480), 87.6, gauge);
        p.end();
        save(board, out.filePath(QStringLiteral("board-chart-screen.png")));
    }
    // The semi-transparent panel: every shape and face style over a gradient and over stripes, and the
    // board's own panel (80 % background) over the board's background.
    {
        const QImage gradient =
            renderBackground({1500, 1140}, backgroundLookFor({0x6B2D0A, 15780518, 6, 3}, {}));
        // The same sheet over a gradient and over stripes, each the size of the sheet.
        save(panelSheet(gradient), out.filePath(QStringLiteral("panels-over-gradient.png")));
        save(panelSheet(stripedPicture({1500, 1140})),
             out.filePath(QStringLiteral("panels-over-stripes.png")));

        QImage board = renderBackground({1920, 1080}, backgroundLookFor({0x6B2D0A, 15780518, 6, 3}, {}));
        // Apart from the size, outer bevel, colour and semiPercent set here, the shape and look
        // keep their defaults.
        PanelShape shape;
        shape.width = 1240;
        shape.height = 424;
        shape.bevelOuter = PanelBevel::None;
        PanelLook look;
        look.color = kSystemColorButtonShadow;
        look.semiPercent = 80;
        drawPanelOver(board, QPoint(9, 113), shape, look);
        save(board, out.filePath(QStringLiteral("panel-board.png")));
    }
    // Reports the absolute output folder; main returns 0 even if some files failed to save.
    std::printf("gallery written to %s\n", qPrintable(out.absolutePath()));
    return 0;
}
