#pragma once
// How the users table keeps a user's password and the fields he may edit.
//
// 密码 holds standard Base64 text of the password's GBK bytes; an empty password is an empty text, and a
// null or empty stored text means the empty password. 字段列表 is the check-list text: empty when nothing
// is ticked, otherwise ";" followed, for each ticked name in list order, by the name's GBK byte length,
// ":" and the name (";8:订单编号4:客户").

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qlkb::board {

// The text's bytes in the Chinese code page (GBK; characters beyond it in their GB18030 forms).
QByteArray gbkBytes(const QString &text);

// The stored form of a password.
QString encodePassword(const QString &password);
// The password bytes a stored text holds: Base64 decoded, trailing zero bytes dropped.
QByteArray storedPasswordBytes(const QString &stored);
// Whether `entered` is the password `stored` holds: an exact, case-sensitive comparison of the bytes.
bool passwordMatches(const QString &stored, const QString &entered);

// The check-list text of the ticked names, in their order.
QString encodeFieldList(const QStringList &names);
// The names of a check-list text, in order. Reading stops at the first entry that does not follow the
// format; the names before it are kept.
QStringList decodeFieldList(const QString &text);

} // namespace qlkb::board
