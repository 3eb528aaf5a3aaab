/*
 * Checks that ServerApplication catches an exception thrown from an event handler, passes it to
 * the error-log callback as a "General Error:" line, and keeps the event loop running so that a
 * second event is still delivered.
 */
#include "server_ui/server_application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace qlkb::server;

namespace {

// Throws from its event handler, as a faulty slot would.
class Faulty : public QObject
{
public:
    int handled = 0;
    // Only User events throw; every other event goes through the normal QObject handling.
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        // The count rises before the throw, so each delivery is visible even though the handler
        // never returns normally.
        ++handled;
        throw std::runtime_error("boom");
    }
};

} // namespace

class ServerApplicationTest : public QObject
{
    Q_OBJECT

private slots:
    void anEscapedErrorIsLoggedAndTheProgramGoesOn()
    {
        // main creates a ServerApplication, so this cast fails only if the suite runs under some
        // other application object.
        auto *app = qobject_cast<ServerApplication *>(QCoreApplication::instance());
        QVERIFY(app);
        QStringList lines;
        app->setErrorLog([&lines](const QString &line) { lines.append(line); });
        Faulty faulty;
        QCoreApplication::postEvent(&faulty, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&faulty, new QEvent(QEvent::User));
        // Reaching two handled events shows the loop survived the first throw.
        QTRY_COMPARE_WITH_TIMEOUT(faulty.handled, 2, 20000);
        // The callback captures lines by reference, so it is cleared before lines goes out of
        // scope.
        app->setErrorLog({});
        QCOMPARE(lines,
                 QStringList({QStringLiteral("General Error: boom"), QStringLiteral("General Error: boom")}));
    }
};

std::unique_ptr<QObject> makeServerApplicationTest()
{
    return std::make_unique<ServerApplicationTest>();
}

#include "test_server_application.moc"
