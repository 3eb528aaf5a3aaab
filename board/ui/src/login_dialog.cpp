/*
 * A login dialog for the server address. OK starts a connection attempt through BoardConnection,
 * and the dialog then waits for attemptFinished; a single-shot guard timer reports Unreachable if
 * no outcome arrives. Accepted stores the address and closes the dialog with Accepted. Other
 * outcomes of the dialog's own attempt show m_attempts' messages and may close it with
 * kQuitProgram. The address persists between runs in QSettings under the key IP.
 */
#include "board_ui/login_dialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace qlkb::board {

QString rememberedServerAddress()
{
    // If nothing has been stored yet, this is an empty string, which leaves the field to its
    // placeholder.
    const QSettings settings(QStringLiteral("qinglanyun"), QStringLiteral("QLKBClient"));
    return settings.value(QStringLiteral("IP")).toString();
}

void rememberServerAddress(const QString &address)
{
    QSettings settings(QStringLiteral("qinglanyun"), QStringLiteral("QLKBClient"));
    settings.setValue(QStringLiteral("IP"), address);
    // sync writes the value out now instead of when the settings object is destroyed.
    settings.sync();
}

LoginDialog::LoginDialog(BoardConnection &connection, QWidget *parent)
    : QDialog(parent), m_connection(connection), m_address(new QLineEdit(this)),
      m_ok(new QPushButton(QStringLiteral("确定"), this)),
      m_exit(new QPushButton(QStringLiteral("退出"), this)), m_guard(new QTimer(this))
{
    setWindowTitle(QStringLiteral("登录"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::WindowTitleHint);
    setUpControls();
    layOutControls();
    m_warn = [](const QString &text) { QMessageBox::warning(nullptr, QStringLiteral("警告"), text); };
    setUpAttemptGuard();
    connect(m_ok, &QPushButton::clicked, this, &LoginDialog::attempt);
    connect(m_exit, &QPushButton::clicked, this, &LoginDialog::quitProgram);
    connect(&m_connection, &BoardConnection::attemptFinished, this, &LoginDialog::onOutcome);
}

void LoginDialog::setUpControls()
{
    m_address->setToolTip(QStringLiteral("本机可以用127.0.0.1代替"));
    m_address->setPlaceholderText(QStringLiteral("请输入IP地址"));
    m_address->setText(rememberedServerAddress());
    m_address->setMinimumWidth(220);
    m_ok->setDefault(true);
}

void LoginDialog::layOutControls()
{
    auto *label = new QLabel(QStringLiteral("服务器IP地址："), this);
    auto *layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_address, 0, 1, 1, 2);
    layout->addWidget(m_ok, 1, 1);
    layout->addWidget(m_exit, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The connection's own time limit ends every attempt; this guard only makes sure the dialog never waits
// for ever should an outcome go missing.
void LoginDialog::setUpAttemptGuard()
{
    m_guard->setSingleShot(true);
    // The guard runs two seconds longer than the connection's own limit, so the real outcome
    // normally arrives first.
    m_guard->setInterval(BoardConnection::kAttemptTimeoutMs + 2000);
    connect(m_guard, &QTimer::timeout, this, [this] { onOutcome(BoardConnection::Outcome::Unreachable); });
}

void LoginDialog::attempt()
{
    // A press while an attempt is waiting is ignored, so only one attempt runs at a time.
    if (m_waiting)
        return;
    m_attempts.pressed();
    m_waiting = true;
    m_ok->setEnabled(false);
    m_guard->start();
    m_connection.connectTo(m_address->text());
}

void LoginDialog::onOutcome(BoardConnection::Outcome outcome)
{
    // Outcomes that arrive while the dialog is hidden are ignored entirely, including Accepted.
    if (!isVisible())
        return;
    // This records whether the outcome answers the dialog's own attempt, and it must be read
    // before the flag is cleared.
    const bool mine = m_waiting;
    m_waiting = false;
    m_guard->stop();
    m_ok->setEnabled(true);
    if (outcome == BoardConnection::Outcome::Accepted) {
        // Also a connection that the reconnect made while the dialog was open.
        rememberServerAddress(m_address->text());
        done(Accepted);
        return;
    }
    if (!mine)
        return; // background retries stay quiet
    for (const QString &message : m_attempts.messagesFor(outcome))
        m_warn(message);
    if (m_attempts.endsProgram(outcome))
        done(kQuitProgram);
}

void LoginDialog::quitProgram()
{
    m_guard->stop();
    done(kQuitProgram);
}

void LoginDialog::reject()
{
    // Closing the window still stores the typed address, unlike Exit and Escape, which end with
    // kQuitProgram without storing it.
    rememberServerAddress(m_address->text());
    m_guard->stop();
    done(Rejected);
}

void LoginDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape ends the program rather than rejecting the dialog as QDialog would.
    if (event->key() == Qt::Key_Escape) {
        quitProgram();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace qlkb::board
