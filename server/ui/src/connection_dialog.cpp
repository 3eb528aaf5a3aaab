/*
 * Lets the operator edit a database connection string in a modal dialog, either by typing it or by
 * picking a file that browse turns into a SQLite connection string. The constructor builds the
 * edit row and the OK/Cancel buttons. choose runs the dialog and returns the trimmed text on OK,
 * or the string it was given on any other outcome, so a caller can always take its result as the
 * new value.
 */
#include "server_ui/connection_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qlkb::server {

namespace {
// Longer strings are refused by the database layer anyway.
constexpr int kMaxConnectionStringLength = 4096;
} // namespace

ConnectionDialog::ConnectionDialog(const QString &connectionString, QWidget *parent) : QDialog(parent)
{
    // The dialog gets no size of its own; the edit's minimum width of 380 pixels sets how wide the
    // window is.
    setWindowTitle(QStringLiteral("连接设置"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("数据库连接字符串："), this));
    layout->addLayout(createConnectionStringRow(connectionString));
    auto *hint = new QLabel(QStringLiteral("数据库文件不带路径时，在服务器的工作目录中查找。"), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addWidget(createButtons());
}

// The string's edit with the button that picks a database file.
QLayout *ConnectionDialog::createConnectionStringRow(const QString &connectionString)
{
    m_edit = new QLineEdit(connectionString, this);
    m_edit->setObjectName(QStringLiteral("connectionStringEdit"));
    // QLineEdit cuts longer text to this limit, including the text that browse sets, so a very
    // long picked path ends up truncated rather than refused.
    m_edit->setMaxLength(kMaxConnectionStringLength);
    m_edit->setMinimumWidth(380);
    auto *browse = new QPushButton(QStringLiteral("浏览..."), this);
    browse->setObjectName(QStringLiteral("browseButton"));
    connect(browse, &QPushButton::clicked, this, &ConnectionDialog::browse);
    auto *row = new QHBoxLayout;
    row->addWidget(m_edit, 1);
    row->addWidget(browse);
    return row;
}

QDialogButtonBox *ConnectionDialog::createButtons()
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    return buttons;
}

QString ConnectionDialog::connectionString() const
{
    // Surrounding blanks are dropped, so an entry of only spaces comes back as an empty string.
    return m_edit->text().trimmed();
}

void ConnectionDialog::browse()
{
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("选择数据库"), QString(),
                                     QStringLiteral("SQLite 数据库 (*.db *.sqlite);;所有文件 (*)"));
    // A cancelled file dialog returns an empty name, and the edit keeps what it had.
    if (file.isEmpty())
        return;
    QString quoted = file;
    // Each single quote is doubled so the path can sit inside the quoted Data Source value:
    // /data/O'Neil.db becomes Data Source='/data/O''Neil.db'.
    quoted.replace(u'\'', QStringLiteral("''"));
    m_edit->setText(QStringLiteral("Provider=SQLite;Data Source='%1'").arg(quoted));
}

QString ConnectionDialog::choose(QWidget *parent, const QString &current)
{
    // The dialog lives on the stack for exactly one modal exec, so nothing else needs to own or
    // delete it.
    ConnectionDialog dialog(current, parent);
    // Cancel, Escape and closing the window all return `current` unchanged, so a caller cannot
    // tell a cancel from an OK that kept the same text.
    if (dialog.exec() != QDialog::Accepted)
        return current;
    return dialog.connectionString();
}

} // namespace qlkb::server
