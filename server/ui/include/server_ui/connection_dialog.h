#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLayout;
class QLineEdit;

namespace qlkb::server {

// Edits the database connection string ("Provider=SQLite;Data Source=QLBillboard.db"); the browse
// button picks the database file. The caller tests the result by opening it.
class ConnectionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ConnectionDialog(const QString &connectionString, QWidget *parent = nullptr);

    QString connectionString() const;

    // Shows the dialog modally: the confirmed string, or `current` when it was cancelled.
    static QString choose(QWidget *parent, const QString &current);

private:
    QLayout *createConnectionStringRow(const QString &connectionString);
    QDialogButtonBox *createButtons();
    void browse();

    QLineEdit *m_edit = nullptr;
};

} // namespace qlkb::server
