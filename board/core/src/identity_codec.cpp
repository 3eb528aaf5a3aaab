/*
 * Encodes passwords and field lists as GB18030 bytes. A password is stored as the Base64 of its
 * bytes. A field list is ";" followed by entries of the form "<byte length>:<name>", where the
 * length counts GB18030 bytes, not characters.
 */
#include "board_core/identity_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace qlkb::board {

namespace {

QString fromGbk(const QByteArray &bytes)
{
    QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace

QByteArray gbkBytes(const QString &text)
{
    QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

QString encodePassword(const QString &password)
{
    return QString::fromLatin1(gbkBytes(password).toBase64());
}

QByteArray storedPasswordBytes(const QString &stored)
{
    QByteArray bytes = QByteArray::fromBase64(stored.toLatin1());
    // Trailing zero bytes are dropped, so a stored value padded with NULs still matches the
    // entered password.
    while (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);
    return bytes;
}

bool passwordMatches(const QString &stored, const QString &entered)
{
    return storedPasswordBytes(stored) == gbkBytes(entered);
}

QString encodeFieldList(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    QString text = QStringLiteral(";");
    for (const QString &name : names)
        text += QString::number(gbkBytes(name).size()) + QLatin1Char(':') + name;
    return text;
}

QStringList decodeFieldList(const QString &text)
{
    const QByteArray bytes = gbkBytes(text);
    QStringList names;
    if (!bytes.startsWith(';'))
        return names;
    qsizetype at = 1;
    // Parsing stops quietly at the first malformed entry, keeping the names read so far; a zero or
    // missing length, or a length running past the end, also stops it.
    while (at < bytes.size()) {
        const qsizetype colon = bytes.indexOf(':', at);
        if (colon <= at)
            break;
        bool ok = false;
        const qsizetype length = bytes.mid(at, colon - at).toLongLong(&ok);
        if (!ok || length <= 0 || colon + 1 + length > bytes.size())
            break;
        names << fromGbk(bytes.mid(colon + 1, length));
        at = colon + 1 + length;
    }
    return names;
}

} // namespace qlkb::board
