// QLBillboard: the full-screen production-order board.
#include "board_app/board_application.h"
#include "board_paint/fonts.h"
#include "l10n/chinese_translations.h"
#include "log/message_handler.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    // The handler is installed before QApplication exists, so messages from its construction are
    // handled too.
    qlkb::log::installHandler();
    QApplication app(argc, argv);
    qlkb::l10n::installChineseTranslations();
    QApplication::setApplicationName(qlkb::board::boardApplicationTitle());
    qlkb::paint::installFontSubstitutions();

    QCommandLineParser parser;
    const QCommandLineOption server(
        QStringLiteral("server"),
        QStringLiteral("Puts <address> into the connection dialog and connects at once."),
        QStringLiteral("address"));
    parser.addOption(server);
    parser.addHelpOption();
    // process() answers --help itself and ends the program, as it does on an unknown option.
    parser.process(app);

    // Without --server the address is empty.
    qlkb::board::BoardApplication board(parser.value(server));
    // When start() returns false the event loop never runs and the board's exit code is returned.
    if (!board.start())
        return board.exitCode();
    return QApplication::exec();
}
