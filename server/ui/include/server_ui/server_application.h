#pragma once

#include <QApplication>

#include <functional>

namespace qlkb::server {

// The data server's application object. Once an error log is set, an exception that escapes an event
// handler is written there as "General Error: <text>" and the program keeps serving; before that it
// ends the program as usual.
class ServerApplication : public QApplication
{
    Q_OBJECT
public:
    ServerApplication(int &argc, char **argv);

    void setErrorLog(std::function<void(const QString &line)> log);
    bool notify(QObject *receiver, QEvent *event) override;

private:
    std::function<void(const QString &line)> m_errorLog;
};

} // namespace qlkb::server
