#pragma once
// Who is identified at this board, and the users table behind it: the identity check, the own password
// change and the administrator's reset. Every value goes to the server as a parameter of its statement,
// never pasted into the SQL text, so names with quotes work like any other.
//
// Thread: the thread that owns the session (the UI thread). Nothing waits: each request's result goes to
// the completion given with it, from the event loop, unless the given context is gone by then.

#include "net/board_session.h"

#include <QObject>
#include <QString>

#include <functional>

namespace qlkb::board {

// The user named exactly this (letter case counts) is the administrator.
inline constexpr char16_t kAdministratorName[] = u"admin";
// The password the administrator's reset gives a user.
inline constexpr char16_t kDefaultPassword[] = u"qinglanyun";

// The identified user of the board: empty until the first successful check, then kept until the program
// ends or the next successful check replaces it. The order editor reads the name and the field list.
class Identity : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool identified() const { return m_identified; }
    const QString &currentUserName() const { return m_userName; }
    // The user's 字段列表 check-list text.
    const QString &currentFieldList() const { return m_fieldList; }
    // The key of the user's row in qx.
    qint64 currentUserId() const { return m_userId; }
    bool isAdministrator() const { return m_identified && m_userName == kAdministratorName; }

    void accept(qint64 userId, const QString &userName, const QString &fieldList);

signals:
    void changed();

private:
    bool m_identified = false;
    qint64 m_userId = 0;
    QString m_userName;
    QString m_fieldList;
};

// The identity commands of the board menu as the identity makes them.
struct IdentityMenuState
{
    QString identifyCaption;            // 验证身份, or 已验证身份: and the name
    bool editAndChangePassword = false; // 编辑 and 修改密码: any identified user
    bool administration = false;        // 用户管理 and 跑马灯消息: the administrator only
};
IdentityMenuState identityMenuState(const Identity &identity);

// The answer of one request about users: ok, or the error text of the server or the session.
struct UserRequestResult
{
    bool ok = false;
    QString error;
};

struct IdentityCheckResult : UserRequestResult
{
    // The name has a row and the password is its password.
    bool passed = false;
    qint64 userId = 0;
    QString fieldList;
};

struct PasswordChangeResult : UserRequestResult
{
    // The update found the user's row.
    bool changed = false;
};

class UserAccounts
{
public:
    using CheckDone = std::function<void(const IdentityCheckResult &)>;
    using PasswordDone = std::function<void(const PasswordChangeResult &)>;

    explicit UserAccounts(net::BoardSession &session) : m_session(session) {}

    // Looks the name up as typed (the database compares names without regard to letter case) and
    // compares the password with the first row's. A name without a row fails, whatever the password.
    void check(const QString &userName, const QString &password, const QObject *context,
               CheckDone done) const;
    // Stores a new password in the user's row.
    void setPassword(qint64 userId, const QString &password, const QObject *context, PasswordDone done) const;

private:
    net::BoardSession &m_session;
};

// The identity check: on success the identity takes the user, then `done` tells what to show. The identity
// is the context: gone before the answer, nothing is done.
void identify(Identity &identity, const UserAccounts &accounts, const QString &userName,
              const QString &password, UserAccounts::CheckDone done);

} // namespace qlkb::board
