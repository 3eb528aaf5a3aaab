// BoardBackdrop: paints the board's background and saves the part under the order grid as
// ChartGridBack.bmp in the program's folder, then ends. No window, no parameters. Exit code 0 when the
// bitmap was written, 1 otherwise (the reason on stderr).
#include "backdrop_core/backdrop.h"
#include "board_paint/fonts.h"
#include "l10n/chinese_translations.h"
#include "log/message_handler.h"
#include "log/stderr_sink.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

namespace {
// The program's messages, routed to stderr.
Q_LOGGING_CATEGORY(lcBackdropProgram, "qlkb.backdrop")

void report(const QString &text)
{
    qCInfo(lcBackdropProgram, "%s", qUtf8Printable(QStringLiteral("BoardBackdrop: ") + text));
}
} // namespace

int main(int argc, char **argv)
{
    const qlkb::log::Route logRoute(lcBackdropProgram().categoryName(), &qlkb::log::writeToStderr);
    // Without any display the offscreen platform still gives a screen to paint for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qlkb::l10n::installChineseTranslations();
    // The board's fonts: whatever the picture draws in a Windows family is drawn as the board draws it.
    qlkb::paint::installFontSubstitutions();

    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize();
    const auto outcome = qlkb::backdrop::renderBackdrop(QCoreApplication::applicationDirPath(), screenSize);
    for (const QString &note : outcome.notes)
        report(note);
    if (!outcome.written) {
        report(qlkb::backdrop::kBitmapFileName + QStringLiteral(" not written: ") + outcome.error);
        return 1;
    }
    return 0;
}
