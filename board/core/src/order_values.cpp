/*
 * Converts order cells between three forms: the wire values the session sends and receives, the
 * typed QVariants the table model keeps, and the text users see and type. cellValue chooses the
 * variant type from the field's declared type first and from the wire kind second. wireValue goes
 * back by the variant's own type, and cellText and parseCellText are the display and input pair.
 * It also builds the parameterised insert, update, delete and select statements for the order
 * table, quoting column names in square brackets and passing each value as a named parameter.
 */
#include "board_core/order_values.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace qlkb::board {

using ft = wire::FieldType;

namespace {

// The single date text form used in both directions: cellValue parses it, and wireValue and
// cellText write it.
const QString kStoredDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

bool isInteger(wire::FieldType type)
{
    return type == ft::Smallint || type == ft::Integer || type == ft::Word || type == ft::AutoInc ||
           type == ft::LargeInt;
}

bool isFloat(wire::FieldType type)
{
    return type == ft::Float || type == ft::Currency || type == ft::BCD;
}

bool isDate(wire::FieldType type)
{
    return type == ft::Date || type == ft::Time || type == ft::DateTime;
}

// Square brackets quote the column name. A name that itself contains a bracket can't be quoted
// this way, so the statement builders give up on it.
std::optional<QString> bracketed(const QString &name)
{
    if (name.isEmpty() || name.contains(u'[') || name.contains(u']'))
        return std::nullopt;
    return u'[' + name + u']';
}

// Every parameter is input-only and carries the field's declared type along with the converted
// value.
wire::Param parameter(const QString &name, const QVariant &cell, const OrderField &field)
{
    return wire::Param{name, wire::ParamDirection::Input, field.fieldType, wireValue(cell, field)};
}

} // namespace

bool OrderField::isBytes() const
{
    return fieldType == ft::Bytes || fieldType == ft::VarBytes || fieldType == ft::Blob ||
           fieldType == ft::Graphic;
}

QVariant cellValue(const wire::Value &value, const OrderField &field)
{
    using Kind = wire::Value::Kind;
    // Null and left-out wire values both become an invalid QVariant, which cellText shows as empty
    // and wireValue sends back as null.
    if (value.isNull() || value.isLeftOut())
        return {};
    // Any non-zero integer counts as yes, which matches the -1 that wireValue writes.
    if (field.isBoolean())
        return value.toInteger() != 0;
    // Text in a numeric field is not forced into a number; it falls through to the later branches
    // and ends up as a string.
    if (isInteger(field.fieldType) && value.kind() != Kind::Text)
        return value.toInteger();
    if (isFloat(field.fieldType) && value.kind() != Kind::Text)
        return value.toDouble();
    // A date that doesn't fit the stored format stays as its text rather than becoming an invalid
    // date.
    if (isDate(field.fieldType) || value.kind() == Kind::DateTime) {
        const QDateTime at = QDateTime::fromString(value.toString(), kStoredDateFormat);
        return at.isValid() ? QVariant(at) : QVariant(value.toString());
    }
    switch (value.kind()) {
    case Kind::Integer:
        return value.integerValue();
    case Kind::Float:
        return value.floatValue();
    case Kind::Decimal:
        return value.toDouble();
    case Kind::Bytes:
        return value.bytesValue();
    default:
        return value.toString();
    }
}

wire::Value wireValue(const QVariant &cell, const OrderField &field)
{
    if (!cell.isValid() || cell.isNull())
        return wire::Value::null();
    // Conversion follows the variant's type, so a value keeps the type parseCellText chose for it.
    // The field itself matters only for Currency and BCD doubles.
    switch (cell.typeId()) {
    case QMetaType::Bool:
        return wire::Value::integer(cell.toBool() ? -1 : 0); // yes is -1
    case QMetaType::LongLong:
    case QMetaType::Int:
        return wire::Value::integer(cell.toLongLong());
    case QMetaType::Double:
        // Currency and BCD values are sent as decimal text with 15 significant digits, so 12.5
        // goes out as the text 12.5 rather than as a binary double.
        if (field.fieldType == ft::BCD || field.fieldType == ft::Currency)
            return wire::Value::decimal(QString::number(cell.toDouble(), 'g', 15));
        return wire::Value::real(cell.toDouble());
    case QMetaType::QDateTime:
        return wire::Value::dateTime(cell.toDateTime().toString(kStoredDateFormat));
    // A bare date is sent as midnight of that day in the stored format.
    case QMetaType::QDate:
        return wire::Value::dateTime(cell.toDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                     QStringLiteral(" 00:00:00"));
    case QMetaType::QByteArray:
        return wire::Value::bytes(cell.toByteArray());
    default:
        return wire::Value::text(cell.toString());
    }
}

QString cellText(const QVariant &cell)
{
    if (!cell.isValid() || cell.isNull())
        return {};
    // Booleans and bytes have no text; the model shows them as a checkbox or through UserRole.
    switch (cell.typeId()) {
    case QMetaType::Bool:
    case QMetaType::QByteArray:
        return {};
    case QMetaType::Double:
        // Using 15 significant digits hides floating-point noise: the sum 0.1 + 0.2 shows as 0.3.
        return QString::number(cell.toDouble(), 'g', 15);
    case QMetaType::QDateTime: {
        const QDateTime at = cell.toDateTime();
        // A midnight time shows as the date alone, so date-only values show no 00:00:00. A real
        // midnight time is shown the same way.
        if (at.time() == QTime(0, 0))
            return at.toString(QStringLiteral("yyyy-MM-dd"));
        return at.toString(kStoredDateFormat);
    }
    default:
        return cell.toString();
    }
}

ParsedCell parseCellText(const QString &typed, const OrderField &field)
{
    // Text fields keep the spaces the user typed; every other type is trimmed first.
    const QString text =
        field.fieldType == ft::String || field.fieldType == ft::WideString || field.fieldType == ft::Memo
            ? typed
            : typed.trimmed();
    // Empty input is accepted as null for every field type, which clears the cell.
    if (text.isEmpty())
        return {true, {}, {}};
    const auto refused = [&](const QString &what) {
        return ParsedCell{
            false, {}, QStringLiteral("“%1”不是有效的%2（字段 %3）").arg(typed, what, field.name)};
    };
    // The yes and no words match case-insensitively. -1 counts as yes, in line with the stored
    // form.
    if (field.isBoolean()) {
        static const QStringList yes{QStringLiteral("是"), QStringLiteral("true"), QStringLiteral("1"),
                                     QStringLiteral("-1")};
        static const QStringList no{QStringLiteral("否"), QStringLiteral("false"), QStringLiteral("0")};
        if (yes.contains(text, Qt::CaseInsensitive))
            return {true, true, {}};
        if (no.contains(text, Qt::CaseInsensitive))
            return {true, false, {}};
        return refused(QStringLiteral("是否值"));
    }
    if (isInteger(field.fieldType)) {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        // Only LargeInt and AutoInc take 64-bit values. Other integer types must fit 32 bits, so
        // 3000000000 is refused for an Integer field.
        const bool wide = field.fieldType == ft::LargeInt || field.fieldType == ft::AutoInc;
        if (!ok ||
            (!wide && (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())))
            return refused(QStringLiteral("整数"));
        return {true, n, {}};
    }
    if (isFloat(field.fieldType)) {
        bool ok = false;
        const double d = text.toDouble(&ok);
        // Text that parses to infinity or NaN is refused.
        if (!ok || !std::isfinite(d))
            return refused(QStringLiteral("数字"));
        return {true, d, {}};
    }
    if (isDate(field.fieldType)) {
        // Accepts year, month and day separated by - or /, optionally followed by a time after a
        // space or T. Month, day, hour, minute and second may have one or two digits, and the
        // seconds are optional.
        static const QRegularExpression form(QStringLiteral(
            R"(^(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?$)"));
        const QRegularExpressionMatch m = form.match(text);
        if (!m.hasMatch())
            return refused(QStringLiteral("日期"));
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // Time parts that were not typed capture as empty strings and become 0, so a date alone
        // means midnight.
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        // The pattern only checks digit counts. QDate and QTime reject impossible values such as
        // month 13 or minute 75.
        if (!date.isValid() || !time.isValid())
            return refused(QStringLiteral("日期"));
        return {true, QDateTime(date, time), {}};
    }
    // Bytes fields take no typed text; setData passes pictures in as byte arrays and skips this
    // parser.
    if (field.isBytes())
        return refused(QStringLiteral("图片"));
    // Length is checked only when the field declares a size, and counts QString characters after
    // the trimming rule above.
    if (field.size > 0 && text.size() > field.size)
        return ParsedCell{false,
                          {},
                          QStringLiteral("字段 %1 最多 %2 个字符，输入了 %3 个")
                              .arg(field.name)
                              .arg(field.size)
                              .arg(text.size())};
    return {true, text, {}};
}

bool looksLikeJpeg(const QByteArray &bytes)
{
    // Checks the size limit and that the first three bytes start a JPEG marker; the fourth byte
    // only has to exist.
    return bytes.size() >= 4 && bytes.size() <= kMaxPictureBytes && quint8(bytes[0]) == 0xFF &&
           quint8(bytes[1]) == 0xD8 && quint8(bytes[2]) == 0xFF;
}

std::optional<WriteStatement> insertStatement(const FieldValues &values, const OrderField &anyField)
{
    // With no values, the given column is inserted as null so the statement still has a column
    // list.
    const FieldValues written = values.isEmpty() ? FieldValues{{anyField, QVariant()}} : values;
    QStringList names;
    QStringList markers;
    WriteStatement statement;
    for (const auto &[field, cell] : written) {
        const std::optional<QString> name = bracketed(field.name);
        if (!name)
            return std::nullopt;
        // Parameters are numbered v0, v1 and so on in column order, so each marker stays paired
        // with its value.
        const QString parameterName = QStringLiteral("v%1").arg(names.size());
        names << *name;
        markers << u':' + parameterName;
        statement.params << parameter(parameterName, cell, field);
    }
    statement.sql = QStringLiteral("insert into %1 (%2) values (%3)")
                        .arg(QString::fromUtf16(kOrderTable), names.join(u','), markers.join(u','));
    return statement;
}

std::optional<WriteStatement> updateStatement(qint64 id, const FieldValues &changed)
{
    if (changed.isEmpty())
        return std::nullopt;
    QStringList assignments;
    WriteStatement statement;
    for (const auto &[field, cell] : changed) {
        const std::optional<QString> name = bracketed(field.name);
        if (!name)
            return std::nullopt;
        const QString parameterName = QStringLiteral("v%1").arg(assignments.size());
        assignments << *name + QStringLiteral("=:") + parameterName;
        statement.params << parameter(parameterName, cell, field);
    }
    statement.sql = QStringLiteral("update %1 set %2 where id=:id")
                        .arg(QString::fromUtf16(kOrderTable), assignments.join(u','));
    // The key parameter is added last, after the numbered values, under its own name.
    statement.params << wire::integerParameter(QStringLiteral("id"), id);
    return statement;
}

WriteStatement deleteStatement(qint64 id)
{
    return {QStringLiteral("delete from %1 where id=:id").arg(QString::fromUtf16(kOrderTable)),
            {wire::integerParameter(QStringLiteral("id"), id)}};
}

WriteStatement selectOrderStatement(qint64 id)
{
    return {QStringLiteral("select * from %1 where id=:id").arg(QString::fromUtf16(kOrderTable)),
            {wire::integerParameter(QStringLiteral("id"), id)}};
}

QString selectOrdersStatement()
{
    // Columns come back in the table's own order, which load uses as the column order of the
    // model.
    return QStringLiteral("SELECT * From orderform");
}

} // namespace qlkb::board
