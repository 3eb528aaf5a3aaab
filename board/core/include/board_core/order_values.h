#pragma once
// The orders' values as the order editor holds them, how they come from and go to the server, and the
// statements that write one order back by its id. Every value is a parameter of its statement; field
// names come from the server's own column list and are bracketed.
//
// A cell holds a null QVariant, qint64, double, bool, QString, QDateTime or QByteArray (a picture), by the
// field's type; a date-time column whose stored text is no date keeps it as QString.

#include "wire/value.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

namespace qlkb::board {

inline constexpr char16_t kOrderTable[] = u"orderform";

// The largest picture the editor stores: 8 MiB of JPEG.
inline constexpr qint64 kMaxPictureBytes = 8ll * 1024 * 1024;

struct OrderField
{
    QString name;
    wire::FieldType fieldType = wire::FieldType::Unknown;
    int size = 0; // characters of a sized text field; 0 without a limit

    bool isBoolean() const { return fieldType == wire::FieldType::Boolean; }
    bool isBytes() const;
};

QVariant cellValue(const wire::Value &value, const OrderField &field);
wire::Value wireValue(const QVariant &cell, const OrderField &field);

// The text a cell shows and is edited as: a date-time without a time of day as the date alone, a boolean
// and a picture as nothing, null as empty.
QString cellText(const QVariant &cell);

// A typed text as the value of `field`: empty is null; numbers, dates ("2026-12-12", "2026/1/5 8:30",
// seconds optional) and sized texts are checked. On failure the reason, in the user's language.
struct ParsedCell
{
    bool ok = false;
    QVariant value;
    QString error;
};
ParsedCell parseCellText(const QString &text, const OrderField &field);

// Whether `bytes` is a JPEG picture the editor takes (within kMaxPictureBytes, a JPEG that decodes is
// checked by the caller; this checks the size and the JPEG start marker).
bool looksLikeJpeg(const QByteArray &bytes);

struct WriteStatement
{
    QString sql;
    wire::ParamList params;
};

using FieldValues = QList<std::pair<OrderField, QVariant>>;

// "insert into orderform ([a],[b]) values (:v0,:v1)". Without values the first field given in `anyField`
// is inserted as null, so that the database fills in its defaults. Nothing for a name that cannot be
// bracketed.
std::optional<WriteStatement> insertStatement(const FieldValues &values, const OrderField &anyField);
// "update orderform set [a]=:v0,[b]=:v1 where id=:id": the changed fields only, so that a change of
// another field by someone else stays.
std::optional<WriteStatement> updateStatement(qint64 id, const FieldValues &changed);
WriteStatement deleteStatement(qint64 id);
WriteStatement selectOrderStatement(qint64 id);
QString selectOrdersStatement(); // "SELECT * From orderform"

} // namespace qlkb::board
