#include "param_binder.h"

#include "value_convert.h"

#include <QHash>

#include <cmath>
#include <limits>

namespace qlkb::server {

namespace {

db::DbError usage(const QString &text)
{
    return db::DbError(db::ErrorKind::Usage, stdstr(text));
}

QString bareName(const std::string &name)
{
    QString n = qstr(name);
    if (!n.isEmpty() && (n[0] == ':' || n[0] == '@' || n[0] == '$' || n[0] == '?'))
        n.remove(0, 1);
    return n;
}

bool isNumber(const wire::Value &v, double *out)
{
    switch (v.kind()) {
    case wire::Value::Kind::Integer:
    case wire::Value::Kind::Float:
        *out = v.toDouble();
        return true;
    case wire::Value::Kind::Decimal:
    case wire::Value::Kind::Text: {
        bool ok = false;
        *out = v.textValue().trimmed().toDouble(&ok);
        return ok;
    }
    default:
        return false;
    }
}

double requireNumber(const wire::Param &p)
{
    double v = 0;
    if (!isNumber(p.value, &v) || !std::isfinite(v))
        throw usage(QStringLiteral("Parameter %1: '%2' is not a number").arg(p.name, p.value.toString()));
    return v;
}

db::Value dateTimeOf(const wire::Param &p, bool keepTextWhenNoDate)
{
    const std::string text = stdstr(p.value.toString().trimmed());
    if (auto dt = db::DateTime::parse(text))
        return db::Value::dateTime(*dt);
    if (keepTextWhenNoDate)
        return db::Value::text(text);
    throw usage(QStringLiteral("Parameter %1: '%2' is not a date").arg(p.name, p.value.toString()));
}

} // namespace

db::Value convertParam(const wire::Param &p)
{
    using enum wire::FieldType;
    if (p.value.isNull())
        return db::Value::null();
    switch (p.fieldType) {
    case String:
    case WideString:
        return db::Value::text(stdstr(p.value.toString()));
    case Smallint:
    case Integer:
    case Word:
    case AutoInc: {
        const double v = requireNumber(p);
        if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            throw usage(QStringLiteral("Parameter %1: %2 is out of the integer range")
                            .arg(p.name, p.value.toString()));
        if (p.value.kind() == wire::Value::Kind::Integer)
            return db::Value::integer(p.value.integerValue());
        return db::Value::integer(static_cast<qint32>(v));
    }
    case Boolean: {
        if (p.value.kind() == wire::Value::Kind::Text) {
            const QString t = p.value.textValue().trimmed().toLower();
            if (t == QLatin1String("true") || t == QLatin1String("yes"))
                return db::Value::boolean(true);
            if (t == QLatin1String("false") || t == QLatin1String("no") || t.isEmpty())
                return db::Value::boolean(false);
        }
        return db::Value::boolean(requireNumber(p) != 0);
    }
    case Float:
    case Currency:
        return db::Value::real(requireNumber(p));
    case BCD: {
        const double v = requireNumber(p);
        return db::Value::decimal(stdstr(QString::number(std::round(v * 10000.0) / 10000.0, 'f', 4)));
    }
    case Date:
    case DateTime:
        return dateTimeOf(p, false);
    case Time:
        return dateTimeOf(p, true);
    case Blob:
    case Graphic: {
        const QByteArray b = p.value.toBytes();
        return db::Value::bytes(db::ByteVector(b.begin(), b.end()));
    }
    case Memo:
        return db::Value::text(stdstr(p.value.toString()));
    default:
        return toDb(p.value);
    }
}

ParamPositions parameterPositions(const db::Statement &statement)
{
    const int count = statement.parameterCount();
    ParamPositions positions;
    positions.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString name = bareName(statement.parameterName(i)).toCaseFolded();
        if (!positions.contains(name))
            positions.insert(name, i);
    }
    return positions;
}

void bindParams(db::Statement &statement, const wire::ParamList &params)
{
    bindParams(statement, params, parameterPositions(statement));
}

void bindParams(db::Statement &statement, const wire::ParamList &params, const ParamPositions &positions)
{
    const int count = statement.parameterCount();
    int bound = 0;
    for (const wire::Param &p : params) {
        if (p.direction == wire::ParamDirection::Output)
            continue;
        const int position = positions.value(p.name.toCaseFolded(), -1);
        if (position < 0)
            throw usage(QStringLiteral("Parameter '%1' not found").arg(p.name));
        if (++bound > count)
            throw usage(
                QStringLiteral("More parameter values than the statement has parameters (%1)").arg(count));
        statement.bind(position, convertParam(p));
    }
}

} // namespace qlkb::server
