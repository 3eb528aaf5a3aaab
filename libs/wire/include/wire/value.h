#pragma once
#include "wire/field_type.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace qlkb::wire {

// One typed value as it travels on the wire: null, integer, float, exact decimal text, date-time text
// ("YYYY-MM-DD HH:MM:SS"), text or bytes. Lossless: what is encoded is what is decoded.
// A row too large for one frame carries its largest values as left-out values instead: only their kind
// and byte count travel, and the client fetches such a value of a blob or memo column on its own
// (BoardSession::fetchBlob).
class Value
{
public:
    enum class Kind : quint8 {
        Null = 0,
        Integer = 1,
        Float = 2,
        Decimal = 3,
        DateTime = 4,
        Text = 5,
        Bytes = 6,
        LeftOut = 7
    };

    Value() = default;
    static Value null() { return {}; }
    static Value integer(qint64 v);
    static Value real(double v);
    // Taken by value: a caller's temporary is moved in, not shared.
    static Value decimal(QString text);
    static Value dateTime(QString text);
    static Value text(QString text);
    // A value of one of the text kinds (Decimal, DateTime, Text; any other kind gives Text).
    static Value textual(Kind kind, QString text);
    static Value bytes(QByteArray data);
    // Stands for a value of `kind` (Decimal, DateTime, Text or Bytes) that was left out of its row, of
    // `byteCount` bytes (text as UTF-8).
    static Value leftOut(Kind kind, quint64 byteCount);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isLeftOut() const { return m_kind == Kind::LeftOut; }
    qint64 toInteger() const;   // integer, float truncated, decimal/text parsed; 0 otherwise
    double toDouble() const;    // integer, float, decimal/text parsed; 0 otherwise
    QString toString() const;   // every kind as text; bytes as UTF-8; null and left out as empty
    QByteArray toBytes() const; // bytes as they are, text kinds as UTF-8, numbers as their text

    // Payload accessors, valid for the matching kind.
    qint64 integerValue() const { return m_int; }
    double floatValue() const { return m_float; }
    const QString &textValue() const { return m_text; }
    const QByteArray &bytesValue() const { return m_bytes; }
    // Of a left-out value: the kind and the byte count of the value it stands for.
    Kind leftOutKind() const { return m_leftOutKind; }
    quint64 leftOutBytes() const { return quint64(m_int); }

    friend bool operator==(const Value &a, const Value &b);

private:
    Kind m_kind = Kind::Null;
    Kind m_leftOutKind = Kind::Null; // in the padding after m_kind: a value takes no more memory
    qint64 m_int = 0;
    double m_float = 0;
    QString m_text;
    QByteArray m_bytes;
};

using Row = QList<Value>;

// Field type codes carried by columns and parameters (the database layer's codes).
enum class ParamDirection : quint8 { Unknown = 0, Input = 1, Output = 2, InputOutput = 3, Result = 4 };

struct Param
{
    QString name;
    ParamDirection direction = ParamDirection::Input;
    FieldType fieldType = FieldType::Unknown;
    Value value;
    friend bool operator==(const Param &, const Param &) = default;
};
using ParamList = QList<Param>;

// Input parameters of a statement, by name (":name" in its text).
inline Param textParameter(const QString &name, const QString &value)
{
    return Param{name, ParamDirection::Input, FieldType::String, Value::text(value)};
}
inline Param integerParameter(const QString &name, qint64 value)
{
    return Param{name, ParamDirection::Input, FieldType::Integer, Value::integer(value)};
}

struct Column
{
    QString name;
    FieldType fieldType = FieldType::Unknown;
    qint32 size = 0;
    friend bool operator==(const Column &, const Column &) = default;
};
using ColumnList = QList<Column>;

} // namespace qlkb::wire
