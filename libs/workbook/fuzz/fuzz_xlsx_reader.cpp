// Feeds arbitrary bytes to the .xlsx reader: it must answer with a sheet or an error, never crash, and
// keep its limits. Inputs starting with 'P' go in as the file itself (QuaZip underneath); any other input
// is split at "\n--\n" into the sheet, the shared strings, the styles and the workbook part of an
// otherwise valid package, so the fuzzer reaches the XML reading past the zip's checksums.
#include "workbook/sheet.h"
#include "xlsx_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/fuzz_xlsx_XXXXXX.xlsx"));
    if (!file.open())
        return 0;
    if (input.startsWith('P')) {
        file.write(input);
        file.close();
    } else {
        file.close();
        const QList<QByteArray> pieces = input.split('\n');
        QList<QByteArray> parts(4);
        int part = 0;
        for (const QByteArray &line : pieces) {
            if (line == "--") {
                part = std::min(part + 1, 3);
                continue;
            }
            parts[part] += line + '\n';
        }
        auto package = qlkb::test::xlsxParts(parts[0]);
        if (!parts[1].isEmpty())
            package["xl/sharedStrings.xml"] = parts[1];
        if (!parts[2].isEmpty())
            package["xl/styles.xml"] = parts[2];
        if (!parts[3].isEmpty())
            package["xl/workbook.xml"] = parts[3];
        if (!qlkb::test::writeZip(file.fileName(), package))
            return 0;
    }
    qlkb::workbook::ReadLimits limits;
    limits.maxRows = 1000;
    limits.maxColumns = 64;
    limits.maxXmlBytes = 4 * 1024 * 1024;
    const auto result = qlkb::workbook::readXlsx(file.fileName(), limits);
    if (result.ok() && result.sheet.rowCount() > limits.maxRows)
        std::abort();
    return 0;
}
