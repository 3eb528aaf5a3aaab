/*
 * Tracks which user is identified and checks user names and passwords against the qx table.
 * identify asks UserAccounts::check to look the user up and compare the stored password; when the
 * check passes, it calls Identity::accept, which records the user and emits changed.
 * identityMenuState derives the menu caption and the two enabled flags from an Identity, and
 * setPassword stores a newly encoded password.
 */
#include "board_core/identity.h"

#include "board_core/identity_codec.h"

namespace qlkb::board {

// Each call overwrites the previous user completely and emits changed.
void Identity::accept(qint64 userId, const QString &userName, const QString &fieldList)
{
    m_identified = true;
    m_userId = userId;
    m_userName = userName;
    m_fieldList = fieldList;
    emit changed();
}

IdentityMenuState identityMenuState(const Identity &identity)
{
    if (!identity.identified())
        return {QStringLiteral("验证身份"), false, false};
    return {QStringLiteral("已验证身份:") + identity.currentUserName(), true, identity.isAdministrator()};
}

void UserAccounts::check(const QString &userName, const QString &password, const QObject *context,
                         CheckDone done) const
{
    // The user name is sent as a bound parameter. The answer arrives later through whenAnswered
    // and is dropped if `context` has gone.
    const quint32 request = m_session.select(QStringLiteral("select * from qx where 用户=:name"),
                                             {wire::textParameter(QStringLiteral("name"), userName)});
    m_session.whenAnswered(request, context, [password, done = std::move(done)](const net::Reply &reply) {
        IdentityCheckResult result;
        result.ok = reply.ok;
        result.error = reply.error;
        // An unknown user (no rows) yields ok with passed false. Only the first row is used, and
        // userId and fieldList are filled only when the password matches.
        if (reply.ok && !reply.result.rows.isEmpty()) {
            const net::ResultSet &rows = reply.result;
            result.passed = passwordMatches(rows.value(0, QStringLiteral("密码")).toString(), password);
            if (result.passed) {
                result.userId = rows.value(0, QStringLiteral("id")).toInteger();
                result.fieldList = rows.value(0, QStringLiteral("字段列表")).toString();
            }
        }
        done(result);
    });
}

void UserAccounts::setPassword(qint64 userId, const QString &password, const QObject *context,
                               PasswordDone done) const
{
    const quint32 request =
        m_session.execute(QStringLiteral("update qx set 密码=:password where id=:id"),
                          {wire::textParameter(QStringLiteral("password"), encodePassword(password)),
                           wire::integerParameter(QStringLiteral("id"), userId)});
    m_session.whenAnswered(request, context, [done = std::move(done)](const net::Reply &reply) {
        PasswordChangeResult result;
        result.ok = reply.ok;
        result.error = reply.error;
        // `changed` is true only when at least one row was updated, so an unknown id gives ok
        // without a change.
        result.changed = reply.ok && reply.rowsAffected > 0;
        done(result);
    });
}

void identify(Identity &identity, const UserAccounts &accounts, const QString &userName,
              const QString &password, UserAccounts::CheckDone done)
{
    // The identity serves as the context of the request, so the reference captured below is used
    // only while the identity still exists.
    accounts.check(userName, password, &identity,
                   [&identity, userName, done = std::move(done)](const IdentityCheckResult &result) {
                       if (result.ok && result.passed)
                           identity.accept(result.userId, userName, result.fieldList);
                       done(result);
                   });
}

} // namespace qlkb::board
