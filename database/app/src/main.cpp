// make-board-db FILE [--sample N] [--force]: writes a new board database.
#include "database_core/board_database.h"
#include "log/message_handler.h"
#include "log/stderr_sink.h"

#include <QLoggingCategory>
#include <QString>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The program's messages, routed to stderr.
Q_LOGGING_CATEGORY(lcMakeBoardDb, "qlkb.makeboarddb")

void report(const QString &text)
{
    // Passes text as the argument to "%s", so any percent signs in it are printed as they are
    // rather than read as format directives.
    qCInfo(lcMakeBoardDb, "%s", qUtf8Printable(text));
}

// Prints the usage text and returns 2, the exit status main uses for bad arguments; --help calls
// it but exits with 0 instead.
int usage()
{
    report(QStringLiteral("usage: make-board-db FILE [--sample N] [--force]\n"
                          "  writes a new board database (schema, views, administrator and marquee rows)\n"
                          "  --sample N  adds N deterministic sample orders\n"
                          "  --force     replaces an existing file"));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const qlkb::log::Route logRoute(lcMakeBoardDb().categoryName(), &qlkb::log::writeToStderr);
    std::string file;
    qlkb::boarddb::CreateOptions options;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--force") == 0) {
            options.overwrite = true;
        } else if (std::strcmp(arg, "--sample") == 0 && i + 1 < argc) {
            const char *n = argv[++i];
            const char *end = n + std::strlen(n);
            // from_chars parses straight into sampleOrders; p != end rejects trailing text such as
            // "12x", and an empty or non-numeric value sets ec, so both end in the report below
            // with exit 2.
            auto [p, ec] = std::from_chars(n, end, options.sampleOrders);
            if (ec != std::errc() || p != end || options.sampleOrders < 0 ||
                options.sampleOrders > 10'000'000) {
                report(QStringLiteral("make-board-db: --sample needs a number from 0 to 10000000, not \"%1\"")
                           .arg(QString::fromLocal8Bit(n)));
                return 2;
            }
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            usage();
            return 0;
        } else if (arg[0] == '-' || !file.empty()) {
            return usage();
        } else {
            file = arg;
        }
    }
    if (file.empty())
        return usage();
    try {
        qlkb::boarddb::createBoardDatabase(file, options);
    } catch (const std::exception &e) {
        report(QStringLiteral("make-board-db: ") + QString::fromLocal8Bit(e.what()));
        // The hint is added only when --force was absent and the thrown message contains "already
        // exists", matching the refusal createBoardDatabase documents for an existing file.
        if (!options.overwrite && std::strstr(e.what(), "already exists"))
            report(QStringLiteral("make-board-db: use --force to replace it"));
        return 1;
    }
    // Success is written to stdout through printf, while the failures above go through the logging
    // route to stderr.
    std::printf("make-board-db: wrote %s", file.c_str());
    if (options.sampleOrders > 0)
        std::printf(" with %d sample orders", options.sampleOrders);
    std::printf("\n");
    return 0;
}
