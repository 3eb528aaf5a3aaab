#pragma once
#include "wire/value.h"

namespace qlkb::net {

// The rows of one select, stored procedure or metadata answer, with their typed column descriptions.
struct ResultSet
{
    wire::ColumnList columns;
    QList<wire::Row> rows;
    // Output values of a stored-procedure call, the parameter description of a provider, the answer list
    // of a coded parameter list; empty otherwise.
    wire::ParamList params;

    // Index of the column with this name (letter case ignored), or -1.
    int columnIndex(const QString &name) const;
    // Value in row `row` of the named column; null when the column or row does not exist.
    wire::Value value(int row, const QString &column) const;
};

// The answer to one request.
struct Reply
{
    quint32 requestId = 0;
    bool ok = false;
    // The server's error text, or the client's own ("Request timed out", "Connection lost", ...).
    QString error;
    ResultSet result;        // select, stored procedure, metadata
    qint64 rowsAffected = 0; // execute
    bool found = false;      // blob and auto-increment fetch
    QByteArray blob;         // blob fetch
    qint64 autoIncrement = 0;
    // Memory the answer's decoded rows or blob take, as counted against kMaxDecodedAnswerBytes; for an
    // answer refused as too large, what had been taken before the refusal.
    qint64 decodedBytes = 0;
};

} // namespace qlkb::net
