// The command 设置 on a board window whose session talks to a scripted server: Cancel puts every live
// preview back and asks the server nothing (no reload); OK writes the file and reloads.
#include "board_app/settings_commands.h"

#include "board_core/identity.h"
#include "board_paint/color.h"
#include "board_ui/board_screens.h"
#include "board_ui/board_window.h"
#include "board_ui/colour_edit.h"
#include "board_ui/effect_label.h"
#include "board_ui/marquee_widget.h"
#include "board_ui/settings_dialog.h"
#include "settings/ini_file.h"
#include "test_support/scripted_peer.h"
#include "test_support/waits.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace qlkb;
using namespace qlkb::board;

namespace {

// What the live preview touches, as the board shows it.
struct Shown
{
    QRect grid;
    int rowHeight = 0;
    QRect logo;
    QPoint marquee;
    QString title1;
    QColor backgroundStart;
    // Compares every field, so one check tells whether any previewed part still differs from the
    // snapshot taken before the dialog.
    bool operator==(const Shown &) const = default;
};

// Reads each previewed value straight from the board window, giving a snapshot to compare before
// the dialog opens and after it closes.
Shown shownOn(BoardWindow &board)
{
    return {board.screens().geometry(), board.screens().grid().look().rowHeight,
            board.logo().geometry(),    board.marquee().pos(),
            board.title(1).text(),      board.backgroundLook().start};
}

} // namespace

class TestSettingsCommands : public QObject
{
    Q_OBJECT
private:
    QString iniPath() const { return m_dir.filePath(QStringLiteral("QLBillboard.ini")); }

    // Runs 设置 with `edit` acting on the dialog, which then ends with OK or Cancel.
    void useSettings(const std::function<void(SettingsDialog &)> &edit, bool ok)
    {
        // Connected only for this run and disconnected once trigger() returns, so a later run's
        // dialog is not edited with this run's lambda and outcome.
        const QMetaObject::Connection once =
            connect(m_commands.get(), &SettingsCommands::dialogOpened, this, [edit, ok](SettingsDialog *d) {
                QPointer<SettingsDialog> dialog(d);
                // Deferred to the event loop, so the edit and the closing happen once the dialog
                // is running and not inside the signal; with the QPointer as context, the call is
                // dropped if the dialog is destroyed first.
                QTimer::singleShot(0, dialog, [dialog, edit, ok] {
                    edit(*dialog);
                    ok ? dialog->accept() : dialog->reject();
                });
            });
        // The checks after useSettings read the outcome without waiting, so this call must return
        // only once the dialog has ended.
        m_board->command(BoardCommand::Settings).trigger();
        disconnect(once);
    }
    template <class W> static W *widget(SettingsDialog &dialog, const char *name)
    {
        // Null when the control is not a W.
        return qobject_cast<W *>(dialog.control(QString::fromUtf8(name)));
    }

    // How many messages the server has had since the last call, counted up to a probe of the test's own
    // that follows them on the same connection (so none is still on its way).
    qsizetype messagesBeforeAProbe()
    {
        // Numbered, so each probe's text differs from every earlier one and an older probe cannot
        // be mistaken for this one.
        const QString probe = QStringLiteral("select %1").arg(++m_probes);
        m_session.select(probe);
        const auto probeArrived = [this, &probe] {
            const auto &received = m_server.received();
            // Only the last message counts: the probe goes out after everything else on the same
            // connection, so it arrives last.
            const auto *select = received.empty() ? nullptr : std::get_if<wire::Select>(&received.back());
            return select && select->sql == probe;
        };
        // Minus one tells the caller that the probe did not arrive in time.
        if (!QTest::qWaitFor(probeArrived, test::kWaitMs))
            return -1;
        // Leaves out the probe itself and everything counted before: with m_seen at 4 and 5
        // messages received now, 5 - 1 - 4 gives 0.
        const qsizetype count = qsizetype(m_server.received().size()) - 1 - m_seen;
        // Includes this probe, so the next call does not count it again.
        m_seen = qsizetype(m_server.received().size());
        return count;
    }

private slots:
    void initTestCase()
    {
        m_server.greetWith(wire::ServerCodedMessage{wire::coded_message::kServerGreeting,
                                                    wire::coded_message::kServerGreetingText});
        // Each Login gets an accepting verdict, which is all the session needs before it reports
        // loginAccepted.
        m_server.onMessage([this](const wire::Message &m) {
            if (std::holds_alternative<wire::Login>(m))
                m_server.send(wire::LoginVerdict{true, QString()});
        });
        QSignalSpy accepted(&m_session, &net::BoardSession::loginAccepted);
        m_session.connectToServer(QStringLiteral("127.0.0.1"), m_server.port());
        QVERIFY(accepted.wait(test::kWaitMs));

        m_board = std::make_unique<BoardWindow>();
        m_board->setGeometry(0, 0, 1920, 1080);
        m_ini = std::make_unique<settings::IniFile>(iniPath());
        // The callback stands for the reload; counting its calls lets the tests tell a reload
        // apart from a mere write.
        m_commands =
            std::make_unique<SettingsCommands>(*m_board, m_session, m_identity, [this] { ++m_reloads; });
        m_commands->setSettingsFile(m_ini.get(), m_dir.path() + u'/');
        m_commands->setErrorSink([this](const QString &text) { m_errors << text; });
    }

    void cancelPutsThePreviewBackAndAsksTheServerNothing()
    {
        // Known values are set before the snapshot, so putting the preview back must restore these
        // and not the defaults.
        m_board->title(1).setText(QStringLiteral("一号线"));
        m_board->command(BoardCommand::Rotate).setChecked(true);
        const Shown before = shownOn(*m_board);
        QVERIFY(messagesBeforeAProbe() >= 0); // the login and the greeting
        QSignalSpy kept(m_commands.get(), &SettingsCommands::settingsKept);
        QSignalSpy applied(m_commands.get(), &SettingsCommands::settingsApplied);

        useSettings(
            [this, before](SettingsDialog &d) {
                widget<QSpinBox>(d, "grid_left")->setValue(333);
                widget<QSpinBox>(d, "grid_width")->setValue(1500);
                widget<QSpinBox>(d, "grid_rowHeight")->setValue(61);
                widget<QSpinBox>(d, "logo_top")->setValue(44);
                widget<QSpinBox>(d, "Marquee_Left")->setValue(55);
                widget<QLineEdit>(d, "title1")->setText(QStringLiteral("预览"));
                widget<ColourEdit>(d, "panel_color1")->setValue(0x00FF00);
                // Checked while the dialog is still open: the edits reach the board before OK or
                // Cancel.
                QVERIFY(shownOn(*m_board) != before);
                QCOMPARE(m_board->screens().x(), 333);
                QCOMPARE(m_board->backgroundLook().start, QColor(Qt::green));
                QVERIFY(d.rebuildBackground());
            },
            false);

        QCOMPARE(kept.count(), 1);
        QCOMPARE(applied.count(), 0);
        QCOMPARE(m_reloads, 0);
        QVERIFY(!m_commands->launcher().running());
        // Every previewed part is back as in the snapshot, and the Rotate check is kept as well.
        QVERIFY(shownOn(*m_board) == before);
        QVERIFY(m_board->command(BoardCommand::Rotate).isChecked());
        // Nothing in this class writes the file before an OK, so its absence shows that Cancel
        // wrote nothing.
        QVERIFY(!QFile::exists(iniPath()));
        // Zero messages before the probe: Cancel sent nothing to the server.
        QCOMPARE(messagesBeforeAProbe(), 0);
        QVERIFY(m_errors.isEmpty());
    }

    void okWritesAndReloads()
    {
        QSignalSpy applied(m_commands.get(), &SettingsCommands::settingsApplied);
        useSettings(
            [](SettingsDialog &d) { widget<QLineEdit>(d, "title2")->setText(QStringLiteral("二号线")); },
            true);
        QCOMPARE(applied.count(), 1);
        // m_reloads is shared with the Cancel test, which must leave it at 0, so 1 means this OK
        // reloaded once.
        QCOMPARE(m_reloads, 1);
        // Read through a fresh IniFile, so the check sees what is now on disk.
        QCOMPARE(settings::IniFile(iniPath()).readString(u"system", u"title2", {}), QStringLiteral("二号线"));
    }

private:
    QTemporaryDir m_dir;
    test::ScriptedServer m_server;
    net::BoardSession m_session;
    Identity m_identity;
    std::unique_ptr<BoardWindow> m_board;
    std::unique_ptr<settings::IniFile> m_ini;
    // Declared after the board, session and identity it is built from, so it is destroyed before
    // them.
    std::unique_ptr<SettingsCommands> m_commands;
    QStringList m_errors;
    int m_reloads = 0;
    // Server messages already counted by messagesBeforeAProbe, probes included.
    qsizetype m_seen = 0;
    int m_probes = 0;
};

QTEST_MAIN(TestSettingsCommands)
#include "test_settings_commands.moc"
