#pragma once
// Keeps the board honest about its data: the sign over the screens while the data on view is stale (no
// connection) or failed (the last query of the rotation), gone with the next fresh data, and a line in the
// board's log (board_log.h) for every failed query, lost connection, reconnection and recovery. A wall screen
// shows these without a message box, which nobody would be there to close. Thread: UI thread.

#include "board_core/board_connection.h"
#include "board_screens/data_status.h"

#include <QObject>

namespace qlkb::board {

namespace screens {
class BoardScreens;
class ScreenController;
} // namespace screens

class DataWatch : public QObject
{
    Q_OBJECT
public:
    // All must outlive the watch.
    DataWatch(BoardConnection &connection, screens::ScreenController &controller,
              screens::BoardScreens &screens, QObject *parent = nullptr);

    const screens::DataStatus &status() const { return m_status; }

    // A query outside the rotation failed (marquee text, field captions): logged; the sign is for the data
    // of the screens.
    void otherQueryFailed(const QString &statement, const QString &error);

private:
    void onFlagChanged(BoardConnection::Flag flag);
    void onSessionEstablished();
    void onQueryFailed(const QString &statement, const QString &error);
    void onSignChanged(const QString &sign);
    QString serverAddress() const;

    BoardConnection &m_connection;
    screens::DataStatus m_status;
    bool m_everConnected = false;
    bool m_lost = false;
    bool m_troubleLogged = false; // since the data was last fresh
};

} // namespace qlkb::board
