/*
 * Reads and writes the grid's stored column layout as INI-style text made of [ColumnN] sections
 * with Field, Width and Visible keys. parseGridLayout rejects oversized input, non-UTF-8 input and
 * malformed lines, ignores keys outside column sections, and returns the columns ordered by N.
 * serializeGridLayout writes columns numbered from 1 under a [Grid] header that holds ColumnCount.
 */
#include "board_screens/grid_layout.h"

#include <QMap>
#include <QStringDecoder>

#include <algorithm>

namespace qlkb::board::screens {

namespace {

// Stores the message only when the caller passed somewhere to put it; always returns false.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// Column number of a section "ColumnN", or 0.
int columnSection(const QString &section)
{
    static const QString prefix = QStringLiteral("column");
    // Section names arrive lower-cased, so Column3 and COLUMN3 both give 3; column, column0,
    // columnx and any number above kMaxGridLayoutColumns give 0.
    if (!section.startsWith(prefix) || section.size() == prefix.size())
        return 0;
    bool ok = false;
    const int n = section.mid(prefix.size()).toInt(&ok);
    return ok && n >= 1 && n <= kMaxGridLayoutColumns ? n : 0;
}

} // namespace

std::optional<GridLayout> parseGridLayout(const QByteArray &text, QString *error)
{
    if (text.size() > kMaxGridLayoutBytes) {
        fail(error, QStringLiteral("grid layout larger than %1 bytes").arg(kMaxGridLayoutBytes));
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString content = decoder.decode(text);
    if (decoder.hasError()) {
        fail(error, QStringLiteral("grid layout is not UTF-8 text"));
        return std::nullopt;
    }
    // A leading byte-order mark is dropped so that it does not become part of the first line.
    if (content.startsWith(QChar(0xFEFF)))
        content.remove(0, 1);

    QMap<int, GridColumnLayout> columns;
    QMap<int, bool> hasField;
    QString section;
    int lineNo = 0;
    // Splitting on the line feed alone also handles CRLF files, because trimming removes the
    // carriage return.
    for (QStringView line : QStringView(content).split(u'\n')) {
        ++lineNo;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // A section header must close on its own line; an open bracket without a closing one
            // fails the whole parse.
            if (!line.endsWith(u']')) {
                fail(error, QStringLiteral("grid layout line %1: unclosed section").arg(lineNo));
                return std::nullopt;
            }
            section = line.mid(1, line.size() - 2).trimmed().toString().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // A line without = or starting with = fails the parse, even inside sections that would
        // otherwise be ignored, because this check runs before the section check.
        if (eq <= 0) {
            fail(error, QStringLiteral("grid layout line %1: expected key=value").arg(lineNo));
            return std::nullopt;
        }
        const QString key = line.left(eq).trimmed().toString().toLower();
        const QStringView value = line.mid(eq + 1).trimmed();
        const int n = columnSection(section);
        if (n == 0)
            continue;
        // The entry is created by the first key of a section, so a section with only Width or
        // Visible still exists but is dropped below unless it also has a non-empty Field.
        GridColumnLayout &column = columns[n];
        if (key == u"field") {
            column.field = value.toString();
            hasField[n] = !column.field.isEmpty();
        } else if (key == u"width") {
            bool ok = false;
            const int width = value.toInt(&ok);
            // Every negative width becomes -1, which applyGridLayout treats as keeping the default
            // width, and larger widths are cut to kMaxGridColumnWidth; an unparsable width or
            // visible value is ignored.
            if (ok)
                column.width = width < 0 ? -1 : std::min(width, kMaxGridColumnWidth);
        } else if (key == u"visible") {
            bool ok = false;
            const int visible = value.toInt(&ok);
            if (ok)
                column.visible = visible != 0;
        }
    }

    GridLayout layout;
    // QMap iterates its keys in ascending order, so [Column5] written before [Column2] still
    // yields column 2 first, and gaps in the numbering close up.
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        if (hasField.value(it.key()))
            layout.columns.append(it.value());
    }
    return layout;
}

QByteArray serializeGridLayout(const GridLayout &layout)
{
    QString out;
    // Only the first kMaxGridLayoutColumns columns are written, the same limit the parser accepts
    // for section numbers.
    const auto count = std::min<qsizetype>(layout.columns.size(), kMaxGridLayoutColumns);
    out += QStringLiteral("[Grid]\nColumnCount=%1\n").arg(count);
    for (qsizetype i = 0; i < count; ++i) {
        const GridColumnLayout &c = layout.columns[i];
        QString field = c.field;
        // Line breaks in a field name become spaces and the name is trimmed, so it stays on its
        // Field= line; ColumnCount sits in the [Grid] section, which parseGridLayout skips.
        field.replace(u'\n', u' ').replace(u'\r', u' ');
        out += QStringLiteral("[Column%1]\nField=%2\nWidth=%3\nVisible=%4\n")
                   .arg(QString::number(i + 1), field.trimmed(), QString::number(c.width),
                        QString::number(c.visible ? 1 : 0));
    }
    return out.toUtf8();
}

} // namespace qlkb::board::screens
