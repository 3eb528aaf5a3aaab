// .xls through FreeXL, which runs in the reading program xls-reader (libs/workbook/app), started here
// for each file: a malformed file may corrupt FreeXL's memory, take very long or make it grow, and none
// of it may reach the program that reads. The program sends the sheet back on its standard output
// (xls_answer.h); this side bounds the answer's size and the time it may take.
#include "workbook/sheet.h"
#include "workbook_file.h"
#include "xls_answer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <climits>

namespace qlkb::workbook {

QString xlsReaderProgram()
{
    const QFileInfo self(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return self.dir().filePath(QStringLiteral("xls-reader"));
}

ReadResult readXls(const QString &path, const ReadLimits &limits, const QString &program)
{
    if (const QString refusal = workbookFileRefusal(path, limits); !refusal.isEmpty())
        return {{}, refusal};

    const QDeadlineTimer deadline(qint64(limits.maxSeconds) * 1000);
    const auto remainingMs = [&deadline] { return int(std::min<qint64>(deadline.remainingTime(), INT_MAX)); };
    QProcess reader;
    reader.setProgram(program);
    reader.setArguments(
        {path, QString::number(limits.maxColumns), QString::number(limits.maxXlsMemoryBytes)});
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(QIODevice::ReadOnly);
    if (!reader.waitForStarted(remainingMs()))
        return {{}, QStringLiteral("无法读取文件：%1").arg(reader.errorString())};

    XlsAnswerParser answer(limits);
    bool timedOut = false;
    while (answer.state() == XlsAnswerParser::State::Reading) {
        const QByteArray bytes = reader.readAllStandardOutput();
        if (!bytes.isEmpty()) {
            answer.feed(bytes);
        } else if (reader.state() == QProcess::NotRunning) {
            break;
        } else if (deadline.hasExpired()) {
            timedOut = true;
            break;
        } else {
            reader.waitForReadyRead(remainingMs());
        }
    }
    // A complete answer is followed by the program's end; a program whose answer was refused is stopped.
    if (reader.state() != QProcess::NotRunning &&
        (answer.state() != XlsAnswerParser::State::Complete || !reader.waitForFinished(remainingMs()))) {
        reader.kill();
        reader.waitForFinished(-1);
        timedOut = timedOut || answer.state() == XlsAnswerParser::State::Complete;
    }
    if (timedOut)
        return {{}, QStringLiteral("读取文件超时（%1 秒）").arg(limits.maxSeconds)};
    const bool refused = answer.state() == XlsAnswerParser::State::Refused;
    if (!refused && (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0))
        return {{}, QStringLiteral("文件已损坏或不是 Excel 97-2003 工作簿")};
    return answer.finish();
}

} // namespace qlkb::workbook
