// The command 设置 of a running board against a real data server, with the real BoardBackdrop in the
// board's folder: a background change makes a new ChartGridBack.bmp that the board then shows, Cancel
// puts the preview back without a reload, the rotation keeps the state the user gave it, a missing renderer
// only skips the bitmap, and the administrator's field settings reach the database. With QLKB_GRAB_DIR set,
// the board and the dialog's field tab are also saved there as PNGs.
#include "board_app/board_application.h"
#include "board_app/settings_commands.h"
#include "board_ui/colour_edit.h"
#include "board_ui/effect_label.h"
#include "board_ui/identity_dialog.h"
#include "board_ui/settings_dialog.h"
#include "server_process.h"
#include "test_support/board_environment.h"
#include "test_support/modal_dialogs.h"
#include "test_support/programs.h"
#include "test_support/review_pictures.h"
#include "test_support/session_waits.h"

#include "board_core/field_set_table.h"
#include "board_ui/board_screens.h"
#include "settings/ini_file.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace qlkb;
using board::BoardCommand;
using board::SettingsDialog;

namespace {

// The renderer's time limit in these tests, but where the limit itself is tested: the real BoardBackdrop
// must not be stopped on a loaded machine, which the board's own limit does not promise.
constexpr int kRendererLimitMs = 60000;
// The longest wait for an answer of the server or for a run that ends at once or by a short limit.
constexpr int kServerWaitMs = 30000;
// The longest wait for the end of a real renderer run.
constexpr int kRunWaitMs = kRendererLimitMs + kServerWaitMs;

} // namespace

class TestBoardSettings : public QObject
{
    Q_OBJECT
private:
    QString folder() const { return m_folder.path() + u'/'; }
    QString bitmapPath() const { return folder() + QStringLiteral("ChartGridBack.bmp"); }

    // Runs the command 设置 with `edit` acting on the open dialog, which then ends with OK or Cancel.
    void useSettings(std::function<void(SettingsDialog &)> edit, bool ok)
    {
        board::SettingsCommands &commands = m_app->settingsCommands();
        const QMetaObject::Connection once =
            connect(&commands, &board::SettingsCommands::dialogOpened, this, [edit, ok](SettingsDialog *d) {
                QPointer<SettingsDialog> dialog(d);
                QTimer::singleShot(0, dialog, [dialog, edit, ok] {
                    edit(*dialog);
                    ok ? dialog->accept() : dialog->reject();
                });
            });
        m_app->window().command(BoardCommand::Settings).trigger();
        disconnect(once);
    }
    template <class W> static W *widget(SettingsDialog &dialog, const char *name)
    {
        return qobject_cast<W *>(dialog.control(QString::fromUtf8(name)));
    }
    // Writes a cell of the field settings and waits for its answer: true when the write went out and did not
    // fail.
    static bool written(board::FieldSetTable &fields, const QModelIndex &cell, const QVariant &value,
                        int role = Qt::EditRole)
    {
        QSignalSpy failures(&fields, &board::FieldSetTable::writeFailed);
        if (!fields.setData(cell, value, role))
            return false;
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!fields.busy(), kServerWaitMs); }();
        return !fields.busy() && failures.isEmpty();
    }
    bool rotating() { return m_app->window().command(BoardCommand::Rotate).isChecked(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_environment.startServer(m_server), qPrintable(m_environment.error()));
        QVERIFY(QFile::copy(test::programPath(QStringLiteral("BoardBackdrop")), folder() + "BoardBackdrop"));
        m_app = std::make_unique<board::BoardApplication>(QStringLiteral("127.0.0.1"));
        m_app->setProgramFolder(folder());
        m_app->settingsCommands().launcher().setTimeLimit(kRendererLimitMs);
        QVERIFY(m_app->start());
        m_app->identityCommands().setInformationSink([](const QString &) {});
        m_app->settingsCommands().setErrorSink([this](const QString &text) { m_errors << text; });
        QVERIFY(rotating());
        QVERIFY(!QFile::exists(bitmapPath()));
    }

    void backgroundChangeRebuildsTheBitmapAndTheBoardShowsIt()
    {
        QSignalSpy applied(&m_app->settingsCommands(), &board::SettingsCommands::settingsApplied);
        useSettings(
            [](SettingsDialog &d) {
                widget<board::ColourEdit>(d, "panel_color1")->setValue(0x0000FF);
                widget<board::ColourEdit>(d, "panel_color2")->setValue(0x0000FF);
                QVERIFY(d.rebuildBackground());
            },
            true);
        // The renderer runs beside the board: the command has returned, the board is still connected and
        // the rotation waits for the reload.
        QVERIFY(m_app->settingsCommands().launcher().running());
        QCOMPARE(applied.count(), 0);
        QCOMPARE(m_app->connection().flagText(), QStringLiteral("1"));
        QVERIFY(applied.wait(kRunWaitMs));
        QCOMPARE(applied.first().value(0).toBool(), true);

        const QImage bitmap(bitmapPath());
        QCOMPARE(bitmap.size(), QSize(1200, 800));
        QCOMPARE(QColor(bitmap.pixel(600, 400)), QColor(Qt::red));
        const QImage shown = m_app->window().screens().grid().look().background;
        QVERIFY(!shown.isNull());
        QCOMPARE(QColor(shown.pixel(600, 400)), QColor(Qt::red));
        QVERIFY(rotating());
        QVERIFY(m_app->controller().isRunning());
        QVERIFY(m_errors.isEmpty());
        test::grabForReview(&m_app->window(), QStringLiteral("board_after_background_change"));
    }

    void cancelUndoesThePreviewAndTheRotationStaysAsTheUserLeftIt()
    {
        m_app->window().command(BoardCommand::Rotate).setChecked(false);
        board::screens::BoardScreens &screens = m_app->window().screens();
        const int storedLeft = screens.x();
        const QString storedTitle = m_app->window().title(1).text();
        QSignalSpy applied(&m_app->settingsCommands(), &board::SettingsCommands::settingsApplied);
        QSignalSpy kept(&m_app->settingsCommands(), &board::SettingsCommands::settingsKept);
        useSettings(
            [&screens](SettingsDialog &d) {
                widget<QSpinBox>(d, "grid_left")->setValue(400);
                widget<QLineEdit>(d, "title1")->setText(QStringLiteral("预览"));
                QCOMPARE(screens.x(), 400);
            },
            false);
        // The grid rectangle was touched, but Cancel changed nothing stored: the board is put back at once,
        // with no renderer and no reload.
        QCOMPARE(kept.count(), 1);
        QCOMPARE(applied.count(), 0);
        QVERIFY(!m_app->settingsCommands().launcher().running());
        QCOMPARE(screens.x(), storedLeft);
        QCOMPARE(m_app->window().title(1).text(), storedTitle);
        QVERIFY(!rotating());
        QVERIFY(!m_app->controller().isRunning());

        // Only a title: no renderer, the reload at once.
        applied.clear();
        useSettings(
            [](SettingsDialog &d) { widget<QLineEdit>(d, "title1")->setText(QStringLiteral("一号线")); },
            true);
        QCOMPARE(applied.count(), 1);
        QCOMPARE(applied.first().value(0).toBool(), false);
        QCOMPARE(m_app->window().title(1).text(), QStringLiteral("一号线"));
        QVERIFY(!rotating());
        m_app->window().command(BoardCommand::Rotate).setChecked(true);
    }

    void missingRendererReloadsAtOnceAndKeepsThePreviousBitmap()
    {
        QFile bitmap(bitmapPath());
        QVERIFY(bitmap.open(QIODevice::ReadOnly));
        const QByteArray before = bitmap.readAll();
        bitmap.close();
        QVERIFY(QFile::rename(folder() + "BoardBackdrop", folder() + "BoardBackdrop.away"));
        QSignalSpy applied(&m_app->settingsCommands(), &board::SettingsCommands::settingsApplied);
        useSettings([](SettingsDialog &d) { widget<QSpinBox>(d, "grid_width")->setValue(1000); }, true);
        QVERIFY(applied.wait(kServerWaitMs));
        QVERIFY(QFile::rename(folder() + "BoardBackdrop.away", folder() + "BoardBackdrop"));
        QCOMPARE(applied.first().value(0).toBool(), false);
        QCOMPARE(m_app->window().screens().width(), 1000);
        QVERIFY(bitmap.open(QIODevice::ReadOnly));
        QCOMPARE(bitmap.readAll(), before);
        QVERIFY(!m_app->window().screens().grid().look().background.isNull());
        QVERIFY(rotating());
    }

    // A renderer that does not end is stopped at the time limit; the board reloads all the same and keeps
    // its connection and its rotation state.
    void hangingRendererIsStoppedAndTheBoardReloads()
    {
        const QString program = folder() + "BoardBackdrop";
        QVERIFY(QFile::rename(program, program + ".real"));
        {
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nexec sleep 60\n");
            script.close();
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        m_app->settingsCommands().launcher().setTimeLimit(1000);
        m_app->window().command(BoardCommand::Rotate).setChecked(false);
        QSignalSpy applied(&m_app->settingsCommands(), &board::SettingsCommands::settingsApplied);
        useSettings([](SettingsDialog &d) { widget<QSpinBox>(d, "grid_top")->setValue(210); }, true);
        QVERIFY(!m_app->window().command(BoardCommand::Settings).isEnabled()); // one run at a time
        QVERIFY(applied.wait(kServerWaitMs));
        QVERIFY(QFile::remove(program));
        QVERIFY(QFile::rename(program + ".real", program));
        m_app->settingsCommands().launcher().setTimeLimit(kRendererLimitMs);

        QCOMPARE(applied.first().value(0).toBool(), false);
        QCOMPARE(m_app->window().screens().y(), 210);
        QCOMPARE(m_app->connection().flagText(), QStringLiteral("1"));
        QVERIFY(!rotating());
        QVERIFY(m_app->window().command(BoardCommand::Settings).isEnabled());
        m_app->window().command(BoardCommand::Rotate).setChecked(true);
    }

    // Adjust mode's unwritten positions would be lost to the reload after the dialog.
    void notOfferedWhileAdjusting()
    {
        QAction &settings = m_app->window().command(BoardCommand::Settings);
        QAction &adjust = m_app->window().command(BoardCommand::Adjust);
        QSignalSpy opened(&m_app->settingsCommands(), &board::SettingsCommands::dialogOpened);
        adjust.setChecked(true);
        QVERIFY(!settings.isEnabled());
        m_app->settingsCommands().openSettings();
        QCOMPARE(opened.count(), 0);
        adjust.setChecked(false);
        QVERIFY(settings.isEnabled());
    }

    void administratorEditsTheFieldSettingsThroughTheServer()
    {
        test::whenShown<board::IdentityDialog>([](board::IdentityDialog &d) {
            d.userEdit().setText(QStringLiteral("admin"));
            d.passwordEdit().setText(QStringLiteral("864"));
            d.accept();
        });
        m_app->window().command(BoardCommand::Identify).trigger();
        QTRY_VERIFY_WITH_TIMEOUT(m_app->identityCommands().identity().isAdministrator(), kServerWaitMs);

        bool checked = false;
        useSettings(
            [this, &checked](SettingsDialog &d) {
                QTRY_VERIFY2_WITH_TIMEOUT(d.fieldsTabShown(), qPrintable(m_errors.join(u'\n')),
                                          kServerWaitMs);
                d.pages().setCurrentIndex(1);
                test::grabForReview(&d, QStringLiteral("settings_dialog_fields"));
                board::FieldSetTable &fields = d.fields();
                QVERIFY(fields.rowCount() > 2);
                QCOMPARE(fields.fieldId(1), 2);
                QCOMPARE(fields.index(1, board::FieldSetTable::NameColumn).data().toString(),
                         QStringLiteral("客户"));
                QVERIFY(!(fields.flags(fields.index(1, 0)) & Qt::ItemIsEditable));
                // While a write is out the tab takes no other edit and reads nothing again.
                const QModelIndex name = fields.index(1, board::FieldSetTable::DisplayNameColumn);
                QVERIFY(fields.setData(name, QStringLiteral("客户' 名称")));
                QCOMPARE(name.data().toString(), QStringLiteral("客户' 名称"));
                QVERIFY(!fields.setData(fields.index(2, board::FieldSetTable::WidthColumn), 77));
                QVERIFY(!(fields.flags(name) & Qt::ItemIsEditable));
                QVERIFY(!fields.reload());
                QVERIFY(!d.navigator(SettingsDialog::NavigatorButton::Refresh).isEnabled());
                QTRY_VERIFY_WITH_TIMEOUT(!fields.busy(), kServerWaitMs);
                QVERIFY(d.navigator(SettingsDialog::NavigatorButton::Refresh).isEnabled());
                QVERIFY(fields.index(2, board::FieldSetTable::WidthColumn).data().toInt() != 77);
                QVERIFY(written(fields, fields.index(1, board::FieldSetTable::ShownColumn), Qt::Unchecked,
                                Qt::CheckStateRole));
                QVERIFY(written(fields, fields.index(1, board::FieldSetTable::WidthColumn), 123));
                QVERIFY(
                    !fields.setData(fields.index(1, board::FieldSetTable::OrderColumn), QStringLiteral("x")));
                // Only the shown fields are listed while the tick is on.
                int shown = 0;
                for (int row = 0; row < fields.rowCount(); ++row)
                    shown += fields.shown(row) ? 1 : 0;
                QVERIFY(shown < fields.rowCount());
                QCOMPARE(d.fieldsGrid().model()->rowCount(), shown);
                widget<QCheckBox>(d, "cb_ShowOnlyshowed")->setChecked(false);
                QCOMPARE(d.fieldsGrid().model()->rowCount(), fields.rowCount());
                widget<QComboBox>(d, "SortField")->setCurrentIndex(1);
                checked = true;
            },
            true);
        QVERIFY(checked);
        QCOMPARE(m_errors.size(), 1); // the order "x"
        m_errors.clear();
        QCOMPARE(settings::IniFile(folder() + "QLBillboard.ini").readInteger(u"system", u"SortField", 0), 1);

        net::BoardSession other;
        other.connectToServer(QStringLiteral("127.0.0.1"), m_server.port());
        QVERIFY(qlkb::test::waitForLogin(other, kServerWaitMs));
        const net::Reply reply = qlkb::test::waitForReply(
            other,
            other.select(
                QStringLiteral("select DispName, IFDisp, width, show_order from FieldSet where id=2"), {}),
            kServerWaitMs);
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QCOMPARE(reply.result.value(0, QStringLiteral("DispName")).toString(), QStringLiteral("客户' 名称"));
        QCOMPARE(reply.result.value(0, QStringLiteral("IFDisp")).toInteger(), 0);
        QCOMPARE(reply.result.value(0, QStringLiteral("width")).toInteger(), 123);
        QCOMPARE(reply.result.value(0, QStringLiteral("show_order")).toInteger(), 2);
    }

    void cleanupTestCase() { m_app.reset(); }

private:
    test::BoardEnvironment m_environment;
    QTemporaryDir m_folder;
    ServerProcess m_server{3};
    std::unique_ptr<board::BoardApplication> m_app;
    QStringList m_errors;
};

QTEST_MAIN(TestBoardSettings)
#include "test_board_settings.moc"
