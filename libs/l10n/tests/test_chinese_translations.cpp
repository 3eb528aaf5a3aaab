// Qt's standard buttons and dialogs in Chinese once the translations are installed, as every program
// of the board system does in its main.
#include "l10n/chinese_translations.h"

#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace qlkb::l10n;

class TestChineseTranslations : public QObject
{
    Q_OBJECT
private slots:
    // Every test below depends on this: zh_CN becomes the default locale and the qtbase
    // translations are loaded before any widget is made.
    void initTestCase() { QVERIFY(installChineseTranslations()); }

    void messageBoxButtons()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("停止服务?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
        const struct
        {
            QMessageBox::StandardButton button;
            QString text;
        } cases[] = {{QMessageBox::Yes, QStringLiteral("是")},
                     {QMessageBox::No, QStringLiteral("否")},
                     {QMessageBox::Ok, QStringLiteral("确定")},
                     {QMessageBox::Cancel, QStringLiteral("取消")}};
        // startsWith accepts any text after the expected words; on failure the text actually shown
        // is printed.
        for (const auto &c : cases)
            QVERIFY2(box.button(c.button)->text().startsWith(c.text),
                     qPrintable(box.button(c.button)->text()));
    }

    void dialogButtonBox()
    {
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QVERIFY(buttons.button(QDialogButtonBox::Ok)->text().startsWith(QStringLiteral("确定")));
        QVERIFY(buttons.button(QDialogButtonBox::Cancel)->text().startsWith(QStringLiteral("取消")));
    }

    void fontDialogTitle()
    {
        QFontDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("选择字体"));
    }

    void chineseDates()
    {
        // Shows that QLocale() now follows zh_CN, whose short format writes year, month and day
        // separated by slashes.
        QCOMPARE(QLocale().toString(QDate(2026, 12, 12), QLocale::ShortFormat), QStringLiteral("2026/12/12"));
    }
};

// QTEST_MAIN makes the QApplication that these widget tests need before initTestCase installs the
// translations.
QTEST_MAIN(TestChineseTranslations)
#include "test_chinese_translations.moc"
