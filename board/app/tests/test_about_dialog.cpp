// The about box on its own: its design, and that no key closes it while its close button and close box
// do. With QLKB_GRAB_DIR set, the box is also saved there as a PNG.
#include "board_ui/about_dialog.h"

#include "board_paint/fonts.h"
#include "test_support/review_pictures.h"
#include "test_support/test_fonts.h"
#include "test_support/waits.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace qlkb::board;

class TestAboutDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qlkb::paint::installFontSubstitutions();
        QApplication::setFont(qlkb::test::testFont(12)); // the widgets' own text
    }

    void showsCaptionVersionAndNotesInAFixedBox()
    {
        AboutDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, qlkb::test::kWaitMs));
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("关于"));
        QCOMPARE(dialog.size(), QSize(414, 343));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        const Qt::WindowFlags flags = dialog.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

        QCOMPARE(dialog.versionLabel().text(), QString::fromUtf8("青岚生产看板工序版Ver 0.7"));
        QCOMPARE(dialog.versionLabel().font().family(), QString::fromUtf8("楷体_GB2312"));
        QCOMPARE(dialog.versionLabel().font().pixelSize(), 16);
        QVERIFY(dialog.versionLabel().font().bold());
        // The whole line shows: the label is as wide as its text and inside the box.
        const QRect version = dialog.versionLabel().geometry();
        QVERIFY(version.width() >= dialog.versionLabel().fontMetrics().horizontalAdvance(boardVersionLine()));
        QVERIFY(dialog.rect().contains(version));

        QCOMPARE(dialog.closeButton().text(), QString::fromUtf8("关 闭"));
        QVERIFY(dialog.closeButton().isVisible());
        QVERIFY(dialog.rect().contains(dialog.closeButton().geometry()));
        QVERIFY(dialog.notes().isReadOnly());
        QVERIFY(!dialog.notes().toPlainText().isEmpty());
        QCOMPARE(dialog.emblem().pixmap().size(), QSize(70, 69));
        QVERIFY(!dialog.emblem().pixmap().toImage().allGray());
        qlkb::test::grabForReview(&dialog, "about_dialog");
    }

    // Esc and Return wherever the focus is but on the close button leave the box open and its result
    // unset; the close button and the close box end it.
    void noKeyClosesTheBoxButItsButtonAndCloseBoxDo()
    {
        AboutDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, qlkb::test::kWaitMs));
        QWidget *focusSpots[] = {&dialog, &dialog.notes()};
        for (QWidget *spot : focusSpots) {
            spot->setFocus();
            for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
                QTest::keyClick(spot, key);
                QVERIFY2(dialog.isVisible(), qPrintable(QString::number(key, 16)));
                QCOMPARE(dialog.result(), 0);
            }
        }
        QTest::mouseClick(&dialog.closeButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        AboutDialog second;
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second, qlkb::test::kWaitMs));
        QVERIFY(second.close()); // the close box
        QVERIFY(!second.isVisible());
        QCOMPARE(second.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestAboutDialog)
#include "test_about_dialog.moc"
