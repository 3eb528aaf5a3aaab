#include "board_screens/data_status.h"

namespace qlkb::board::screens {

DataStatus::DataStatus(QObject *parent) : QObject(parent), m_sign(disconnectedSign()) {}

QString DataStatus::disconnectedSign()
{
    return QStringLiteral("已断开连接");
}

QString DataStatus::queryFailedSign(const QString &error)
{
    return QStringLiteral("数据查询失败：") + error.simplified();
}

void DataStatus::setConnected(bool connected)
{
    m_connected = connected;
    // Back on line the data on view is still the old one: the sign stays until fresh data replaces it.
    if (!connected)
        setSign(disconnectedSign());
}

void DataStatus::queryFailed(const QString &error)
{
    if (m_connected)
        setSign(queryFailedSign(error));
}

void DataStatus::freshDataShown()
{
    if (m_connected)
        setSign(QString());
}

void DataStatus::setSign(const QString &sign)
{
    if (sign == m_sign)
        return;
    m_sign = sign;
    emit signChanged(m_sign);
}

} // namespace qlkb::board::screens
