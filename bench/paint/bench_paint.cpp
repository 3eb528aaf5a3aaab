// Speed of the board's painting: BoardBackdrop from start to written file with the default 1200 x 800
// grid (target < 0.2 s), one chart frame at 1920 x 1080 (target < 15 ms), the board background.
#include "backdrop_core/backdrop.h"
#include "board_paint/background.h"
#include "board_paint/chart.h"
#include "board_paint/effect_text.h"
#include "board_paint/fonts.h"
#include "board_paint/panel_painting.h"
#include "test_support/programs.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

using namespace qlkb;

namespace {

paint::ChartData sampleChart(int points)
{
    paint::ChartData data;
    data.title = QStringLiteral("产线订单&完成");
    data.series = {{QStringLiteral("订单数量"), {}, {}}, {QStringLiteral("完成数量"), {}, {}}};
    for (int i = 0; i < points; ++i) {
        data.labels << QStringLiteral("产线%1").arg(i + 1);
        data.series[0].values << 400 + (i * 373) % 1200;
        data.series[1].values << 300 + (i * 211) % 900;
    }
    return data;
}

// args: 0 bars / 1 lines, points per series.
void BM_ChartFrame(benchmark::State &state)
{
    const auto kind = state.range(0) ? paint::ChartKind::Lines : paint::ChartKind::Bars;
    const paint::ChartData data = sampleChart(int(state.range(1)));
    paint::ChartLook look;
    look.view3D = true;
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        paint::paintChart(painter, frame.rect(), kind, data, look);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_ChartFrame)->ArgsProduct({{0, 1}, {12, 300, 3000}})->Unit(benchmark::kMillisecond);

void BM_Background(benchmark::State &state)
{
    paint::BackgroundLook look;
    look.kind = *paint::gradientKindFromIndex(state.range(0));
    look.start = QColor(10, 45, 107);
    for (auto _ : state)
        benchmark::DoNotOptimize(paint::renderBackground({1920, 1080}, look).constBits());
}
BENCHMARK(BM_Background)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

// A title with the board's usual effect (shadow and gradient) and a long marquee line.
void BM_EffectText(benchmark::State &state)
{
    paint::TextEffect effect;
    effect.shadow = true;
    effect.gradual = true;
    effect.gradualEnd = QColor(255, 0, 0);
    const bool marquee = state.range(0) != 0;
    const QString text =
        marquee ? QStringLiteral("安全生产 质量第一 —— 本月交付目标 98%，请各产线按计划完成当日订单")
                : QStringLiteral("青岚生产订单看板");
    const QFont font(QStringLiteral("宋体"), marquee ? 36 : 48);
    for (auto _ : state)
        benchmark::DoNotOptimize(paint::renderEffectText(text, font, Qt::black, effect).constBits());
}
BENCHMARK(BM_EffectText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The renderer's whole work in-process: settings, background, capture, bitmap file.
void BM_BackdropInProcess(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        const auto outcome = backdrop::renderBackdrop(dir.path(), {1920, 1080});
        if (!outcome.written)
            state.SkipWithError(qPrintable(outcome.error));
    }
}
BENCHMARK(BM_BackdropInProcess)->Unit(benchmark::kMillisecond);

// The real program, from process start to its end with the file written.
void BM_BackdropProgram(benchmark::State &state)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    QFile::copy(test::programPath(QStringLiteral("BoardBackdrop")),
                folder.filePath(QStringLiteral("BoardBackdrop")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(folder.filePath(QStringLiteral("BoardBackdrop")), {});
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            state.SkipWithError("BoardBackdrop failed");
    }
}
BENCHMARK(BM_BackdropProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

// One refresh of an 1800 x 740 panel with the board's settings (gradient face, 80 % background): the
// capture of what lies beneath it, the comparison with the previous capture, and the repaint when it
// changed. args: 0 the board behind it unchanged (no repaint) / 1 changed at every refresh.
void BM_PanelRefresh(benchmark::State &state)
{
    const bool changing = state.range(0) != 0;
    paint::PanelShape shape;
    shape.width = 1800;
    shape.height = 740;
    shape.bevelOuter = paint::PanelBevel::None;
    paint::PanelLook look;
    look.color = paint::kSystemColorButtonShadow;
    look.semiPercent = 80;
    const auto outline = paint::buildPanelOutline(shape);
    paint::BackgroundLook backLook;
    backLook.start = QColor(10, 45, 107);
    const QImage boards[] = {paint::renderBackground({1920, 1080}, backLook),
                             paint::renderBackground({1920, 1080}, paint::BackgroundLook{})};
    const QPoint at(60, 200);
    QImage previous;
    QImage screen(1920, 1080, QImage::Format_RGB32);
    int frame = 0;
    for (auto _ : state) {
        const QImage &board = boards[changing ? frame++ % 2 : 0];
        QImage capture(outline->window, paint::kPanelImageFormat);
        {
            QPainter p(&capture);
            p.drawImage(QPoint(0, 0), board, QRect(at, outline->window));
        }
        bool same = previous.size() == capture.size();
        const qsizetype rowBytes = 3 * qsizetype(capture.width());
        for (int y = 0; same && y < capture.height(); ++y)
            same = std::memcmp(previous.constScanLine(y), capture.constScanLine(y), size_t(rowBytes)) == 0;
        previous = capture;
        if (same)
            continue;
        const QImage image = paint::paintPanel(shape, *outline, look, capture);
        QPainter p(&screen);
        p.drawImage(at, image);
        benchmark::DoNotOptimize(screen.constBits());
    }
}
BENCHMARK(BM_PanelRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    paint::installFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
