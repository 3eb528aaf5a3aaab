#pragma once

#include <QObject>
#include <QString>

namespace qlkb::board::screens {

// What the sign over the screens says about the data on view. Nothing while the data is fresh; "已断开连接"
// from the moment the connection to the data server is lost until fresh data is shown again after it is
// back; "数据查询失败：" + the error while the last query of the rotation (order page, totals, chart) failed
// on a live connection. Any fresh data shown clears it. GUI thread.
class DataStatus : public QObject
{
    Q_OBJECT
public:
    // Starts without a connection: nothing on view has come from the server yet.
    explicit DataStatus(QObject *parent = nullptr);

    static QString disconnectedSign();                    // "已断开连接"
    static QString queryFailedSign(const QString &error); // "数据查询失败：" + error

    void setConnected(bool connected);
    // A query of the rotation failed. While the connection is lost, that is the reason already shown.
    void queryFailed(const QString &error);
    // Rows from the server are on view.
    void freshDataShown();

    bool connected() const { return m_connected; }
    // Empty when the data on view is fresh.
    const QString &sign() const { return m_sign; }

signals:
    void signChanged(const QString &sign);

private:
    void setSign(const QString &sign);

    bool m_connected = false;
    QString m_sign;
};

} // namespace qlkb::board::screens
