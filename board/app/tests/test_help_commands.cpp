// The commands 帮助 and 关于 of the board menu, triggered as the menu does. The help file is handed to a
// recording opener instead of the desktop, so no viewer starts; the modal boxes are answered by a timer.
#include "board_app/help_commands.h"
#include "board_ui/about_dialog.h"
#include "board_ui/board_window.h"

#include "board_paint/fonts.h"
#include "test_support/modal_dialogs.h"
#include "test_support/test_fonts.h"
#include "test_support/waits.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace qlkb::board;
using qlkb::test::ModalWatch;

namespace {

struct Warning
{
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};

} // namespace

class TestHelpCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qlkb::paint::installFontSubstitutions();
        QApplication::setFont(qlkb::test::testFont(12)); // the widgets' own text
        m_startFolder = QDir::currentPath();
    }

    void cleanup() { QDir::setCurrent(m_startFolder); }

    void helpOpensTheFileOfTheProgramOrWorkingFolder_data()
    {
        QTest::addColumn<QString>("place"); // where a file or folder of the help file's name lies
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("desktopOpens"); // what the opener answers
        QTest::newRow("file in the working folder") << "working" << true << true;
        QTest::newRow("file in the working folder, no viewer") << "working" << true << false;
        QTest::newRow("no file anywhere") << "" << false << true;
        QTest::newRow("file in the program folder only") << "program" << true << true;
        QTest::newRow("file in both folders: the program's wins") << "both" << true << true;
        QTest::newRow("file in another folder only") << "other" << false << true;
        QTest::newRow("a folder of that name in the working folder") << "folder" << false << true;
    }

    // Where the file is, it goes to the opener as an absolute file URL, and a warning says so when the
    // desktop could not open it; where it is not, a warning box with an empty caption and OK says so.
    void helpOpensTheFileOfTheProgramOrWorkingFolder()
    {
        QFETCH(QString, place);
        QFETCH(bool, opened);
        QFETCH(bool, desktopOpens);
        QTemporaryDir working;
        QTemporaryDir other;
        QVERIFY(working.isValid() && other.isValid());
        QVERIFY(QDir::setCurrent(working.path()));
        const auto putFile = [](const QString &folder) {
            QFile file(QDir(folder).filePath(helpFileName()));
            return file.open(QIODevice::WriteOnly) && file.write("ITSF") == 4;
        };
        const QString programFolder = QCoreApplication::applicationDirPath();
        QFile::remove(QDir(programFolder).filePath(helpFileName())); // left by a run that was killed
        if ((place == "program" || place == "both") && !QFileInfo(programFolder).isWritable())
            QSKIP("the program's folder is not writable for this user: no help file can be put beside it");
        QString programCopy;
        if (place == "working")
            QVERIFY(putFile(working.path()));
        else if (place == "other")
            QVERIFY(putFile(other.path()));
        else if (place == "folder")
            QVERIFY(QDir(working.path()).mkdir(helpFileName()));
        else if (place == "program" || place == "both") {
            if (place == "both")
                QVERIFY(putFile(working.path()));
            programCopy = QDir(QCoreApplication::applicationDirPath()).filePath(helpFileName());
            QVERIFY(putFile(QCoreApplication::applicationDirPath()));
        }
        const auto removeProgramCopy = qScopeGuard([&] {
            if (!programCopy.isEmpty())
                QFile::remove(programCopy);
        });

        BoardWindow window;
        HelpCommands commands(window);
        QList<QUrl> openedUrls;
        commands.setUrlOpener([&](const QUrl &url) {
            openedUrls << url;
            return desktopOpens;
        });
        QList<Warning> warnings;
        QStringList others;
        ModalWatch watch([&](QWidget &modal) {
            auto *box = qobject_cast<QMessageBox *>(&modal);
            if (!box) {
                others << modal.metaObject()->className();
                modal.close();
                return;
            }
            warnings << Warning{box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
            box->button(QMessageBox::Ok)->click();
        });
        // The command runs within trigger(), a box it shows in exec(): when trigger() returns, every box it
        // showed has been answered.
        window.command(BoardCommand::Help).trigger();
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        QVERIFY(others.isEmpty());
        if (opened) {
            const QString folder =
                programCopy.isEmpty() ? working.path() : QCoreApplication::applicationDirPath();
            QCOMPARE(openedUrls,
                     QList<QUrl>{QUrl::fromLocalFile(QDir(folder).absoluteFilePath(helpFileName()))});
            QVERIFY(openedUrls.first().isLocalFile());
            if (desktopOpens) {
                QVERIFY(warnings.isEmpty());
            } else {
                QCOMPARE(warnings.size(), 1);
                QCOMPARE(warnings[0].text, QString::fromUtf8("无法打开帮助文件!"));
            }
        } else {
            QVERIFY(openedUrls.isEmpty());
            QCOMPARE(warnings.size(), 1);
            QCOMPARE(warnings[0].text, QString::fromUtf8("帮助文件不存在!"));
            QCOMPARE(warnings[0].caption, QString());
            QCOMPARE(warnings[0].icon, QMessageBox::Warning);
            QCOMPARE(warnings[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
    }

    // Each use shows a new modal about box on the board window, centred on it; its close button or its
    // close box returns to the board.
    void aboutShowsAModalBoxCentredOnTheBoardEachTime()
    {
        BoardWindow window;
        window.coverPrimaryScreen();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, qlkb::test::kWaitMs));
        HelpCommands commands(window);
        int shown = 0;
        QStringList problems;
        ModalWatch watch([&](QWidget &modal) {
            auto *about = qobject_cast<AboutDialog *>(&modal);
            if (!about) {
                problems << modal.metaObject()->className();
                modal.close();
                return;
            }
            ++shown;
            if (about->parentWidget() != &window)
                problems << "not on the board window";
            if (!about->isModal())
                problems << "not modal";
            if (about->windowTitle() != QString::fromUtf8("关于"))
                problems << about->windowTitle();
            const QPoint offset = about->frameGeometry().center() - window.frameGeometry().center();
            if (offset.manhattanLength() > 2)
                problems << QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y());
            if (shown == 1)
                about->closeButton().click();
            else
                about->close(); // the close box
        });
        window.command(BoardCommand::About).trigger();
        QCOMPARE(shown, 1);
        window.command(BoardCommand::About).trigger();
        QCOMPARE(shown, 2);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
        QVERIFY(window.isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

private:
    QString m_startFolder;
};

QTEST_MAIN(TestHelpCommands)
#include "test_help_commands.moc"
