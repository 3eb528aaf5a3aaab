/*
 * Turns a grid cell value into display text: null, invalid and blob values show nothing, floating
 * values show at most two decimals without trailing zeros, and a text date-time at exactly
 * midnight keeps only its date.
 */
#include "board_screens/cell_text.h"

#include <QRegularExpression>

#include <cmath>

namespace qlkb::board::screens {

QString cellText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QByteArray:
        return {};
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return {};
        // Example: 3.10 gives "3.10" and is cut to "3.1"; 2.0 is cut to "2"; -0.004 rounds to
        // "-0.00", is cut to "-0" and is shown as "0".
        QString text = QString::number(d, 'f', 2);
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
        return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
    }
    case QMetaType::QString: {
        // Matches a date followed by a space or T and 00:00, with or without :00 seconds; any
        // other time keeps the whole text.
        static const QRegularExpression midnight(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})[ T]00:00(:00)?$"));
        const QString text = value.toString();
        const QRegularExpressionMatch m = midnight.match(text);
        return m.hasMatch() ? m.captured(1) : text;
    }
    default:
        return value.toString();
    }
}

} // namespace qlkb::board::screens
