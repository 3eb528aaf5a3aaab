// The settings dialog on a board window without a server: every control against its key, the rebuild
// flag, the live preview, the rules of the screen list, the condition thresholds and the hot key, the
// font buttons and a settings file that cannot be written. With QLKB_GRAB_DIR set, each tab is also saved
// there as a PNG.
#include "board_ui/board_window.h"
#include "board_ui/colour_edit.h"
#include "board_ui/effect_label.h"
#include "board_ui/hot_key_edit.h"
#include "board_ui/marquee_widget.h"
#include "board_ui/settings_dialog.h"

#include "board_core/settings_controls.h"
#include "board_paint/color.h"
#include "board_paint/fonts.h"
#include "board_ui/board_screens.h"
#include "settings/ini_file.h"
#include "test_support/modal_dialogs.h"
#include "test_support/review_pictures.h"
#include "test_support/test_fonts.h"
#include "test_support/waits.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace qlkb;
using namespace qlkb::board;

class TestSettingsDialog : public QObject
{
    Q_OBJECT
private:
    QString iniPath() const { return m_dir.filePath(QStringLiteral("QLBillboard.ini")); }
    // Replaces the settings file with exactly these bytes, CRLF line ends included, so the test
    // starts from the file it describes.
    void put(const QByteArray &bytes)
    {
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Empty when the file cannot be opened, which includes when it does not exist.
    QByteArray fileBytes() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A new IniFile for each dialog, so the dialog reads the file as it is on disk at that moment;
    // errors the dialog reports collect in m_errors for the checks.
    std::unique_ptr<SettingsDialog> open(const QString &user = {})
    {
        m_ini = std::make_unique<settings::IniFile>(iniPath());
        auto dialog = std::make_unique<SettingsDialog>(*m_ini, *m_board, m_session, user);
        dialog->setErrorSink([this](const QString &text) { m_errors << text; });
        return dialog;
    }
    template <class W> W *widget(SettingsDialog &dialog, const char *name)
    {
        return qobject_cast<W *>(dialog.control(QString::fromUtf8(name)));
    }

private slots:
    void initTestCase()
    {
        paint::installFontSubstitutions();
        // Fixed fonts keep widget sizes stable, and the exact dialog size checked later depends on
        // them.
        QApplication::setFont(qlkb::test::testFont(12)); // the widgets' own text
        m_board = std::make_unique<BoardWindow>();
        // The live-preview rules below are measured against this 1920-pixel width.
        m_board->setGeometry(0, 0, 1920, 1080);
    }

    void init()
    {
        // Each test starts with no settings file, so the dialog shows defaults unless the test
        // writes one.
        QFile::remove(iniPath());
        m_errors.clear();
    }

    void tabsInOrderWithTheFieldsTabForTheAdministratorOnly()
    {
        // None of these users, "Admin" included, gets the fields tab, and none causes an error, so
        // no server query was made for them.
        for (const QString &user : {QString(), QStringLiteral("Admin"), QStringLiteral("zhang")}) {
            auto dialog = open(user);
            dialog->show();
            QVERIFY(!dialog->fieldsTabShown());
            QVERIFY(m_errors.isEmpty()); // nothing asked of the server for them
        }
        auto dialog = open();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("设置"));
        QCOMPARE(dialog->size(), QSize(643, 617));
        QTabWidget &pages = dialog->pages();
        QStringList captions;
        for (int i = 0; i < pages.count(); ++i)
            captions << pages.tabText(i);
        // The fields tab is among the captions even though fieldsTabShown() is false for this
        // dialog.
        QCOMPARE(captions, (QStringList{"通用", "字段", "工序", "表格_柱状图", "进度质量"}));
        QCOMPARE(pages.currentIndex(), 0);
        dialog->show();
        const char *const names[] = {"general", "fields", "process", "grid_charts", "totals"};
        for (int i = 0; i < pages.count(); ++i) {
            pages.setCurrentIndex(i);
            // Each page is made current before its grab, so each picture shows its own tab.
            test::grabForReview(dialog.get(), QStringLiteral("settings_dialog_%1").arg(names[i]));
        }
    }

    // Every key the dialog shows sits on the page of its tab with its caption, hidden only where the key
    // table says so.
    void everyKeyShowsOnItsTabWithItsCaption()
    {
        auto dialog = open();
        for (const SettingControl &c : settingControls()) {
            QWidget *widget = dialog->control(c.name);
            QVERIFY2(widget, qPrintable(c.name));
            // The control's tab, taken as an int, is used directly as the page index.
            QWidget *page = dialog->pages().widget(int(c.tab()));
            QVERIFY2(page->isAncestorOf(widget), qPrintable(c.name));
            // isHidden reports the widget's own flag, so this holds before the dialog is shown.
            QCOMPARE(widget->isHidden(), c.hidden);
            if (auto *check = qobject_cast<QCheckBox *>(widget)) {
                QCOMPARE(check->text(), c.caption);
            } else if (auto *box = qobject_cast<QGroupBox *>(widget)) {
                QCOMPARE(box->title(), c.caption);
            } else if (!c.caption.isEmpty()) {
                const QList<QLabel *> labels = page->findChildren<QLabel *>();
                QVERIFY2(std::any_of(labels.begin(), labels.end(),
                                     [&c](const QLabel *label) { return label->text() == c.caption; }),
                         qPrintable(c.name));
            }
        }
    }

    // The administrator's field list comes from the server; without one the tab stays hidden and the
    // reason is told.
    void failedFieldQueryHidesTheTabAndIsReported()
    {
        // Lowercase "admin" makes the dialog ask the server for fields; m_session is never
        // connected, so the query fails and exactly one error is reported.
        auto dialog = open(QStringLiteral("admin"));
        dialog->show();
        QTRY_COMPARE_WITH_TIMEOUT(m_errors.size(), 1, test::kWaitMs);
        QVERIFY(!dialog->fieldsTabShown());
        // After the failure the field list is no longer busy.
        QVERIFY(!dialog->fields().busy());
    }

    // Every stored control: a file holding a changed value for each is shown as it is, and OK writes
    // the same values back.
    void everyControlShowsItsKeyAndOkWritesItBack()
    {
        // Starts from the values a missing file gives, then changes each one.
        SettingValues changed = loadSettingValues(settings::IniFile(iniPath()));
        for (const SettingControl &c : settingControls()) {
            QVariant &v = changed[c.name];
            switch (c.kind) {
            case ControlKind::Number:
                // Up by one unless already at the maximum, then down by one, so the value changes
                // but stays in range: with max 100, 100 becomes 99.
                v = v.toInt() < c.max ? v.toInt() + 1 : v.toInt() - 1;
                break;
            case ControlKind::Colour:
                // Each byte is a small multiple of 1, 2 or 3 and cannot overflow into the next
                // byte: a 13-character name gives 0x0D1A27.
                v = 0x010203 * (int(c.name.size()) % 50);
                break;
            case ControlKind::Text:
            case ControlKind::TextList:
                v = QStringLiteral("值 %1").arg(c.name);
                break;
            case ControlKind::Check:
            case ControlKind::SortDirection:
                v = !v.toBool();
                break;
            case ControlKind::List:
            case ControlKind::NumberList:
            case ControlKind::RadioGroup:
                // Next index, wrapping at the item count, or at 10 when the control has no items:
                // with 3 items, 2 becomes 0.
                v = (v.toInt() + 1) % (c.items.isEmpty() ? 10 : int(c.items.size()));
                break;
            case ControlKind::ScreenList:
                // A string of digits, the same stored form as the Show value in the next test.
                v = QStringLiteral("110101");
                break;
            case ControlKind::HotKey:
                v = QStringLiteral("Shift+F9");
                break;
            }
        }
        {
            settings::IniFile ini(iniPath());
            // The scope ends this IniFile before the file's bytes are read back below.
            saveSettingValues(ini, changed);
        }
        // The reference bytes: OK must later write exactly these.
        const QByteArray written = fileBytes();
        auto dialog = open();
        const SettingValues shown = dialog->values();
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            QVERIFY2(shown.value(it.key()) == it.value(), qPrintable(it.key()));
        // Removed, so the bytes compared below can only come from the dialog's own write on OK.
        QFile::remove(iniPath());
        dialog->accept();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(fileBytes(), written);
    }

    void storedFormsAsTheBoardReadsThem()
    {
        // The key case here differs from the names read back below, such as DateTimeformat against
        // DateTimeFormat and Grid_width against the control grid_width.
        put("[system]\r\nShow=11111\r\ncbb_SwitchMethod=3\r\nGridHeaderColor=0\r\nDateTimeformat=hh:mm\r\n"
            "grid_left=-5\r\nGrid_width=1200\r\n[Hotkey]\r\nSwitchMonitor=F10\r\n");
        auto dialog = open();
        auto *screens = widget<QListWidget>(*dialog, "cl_show");
        // Show=11111 leaves only the first screen checked in the list, and OK writes it back as
        // 100000.
        QCOMPARE(screens->item(0)->checkState(), Qt::Checked);
        for (int i = 1; i < screens->count(); ++i)
            QCOMPARE(screens->item(i)->checkState(), Qt::Unchecked);
        QCOMPARE(widget<QComboBox>(*dialog, "cbb_SwitchMethod")->currentText(), QStringLiteral("3"));
        // A stored 0 shows as 0xFFFF00 and is written back as 16776960, the same value in decimal.
        QCOMPARE(widget<ColourEdit>(*dialog, "GridHeaderColor")->value(), 0xFFFF00);
        QCOMPARE(widget<QComboBox>(*dialog, "DateTimeformat")->currentText(), QStringLiteral("hh:mm"));
        QCOMPARE(widget<HotKeyEdit>(*dialog, "hk_switch")->text(), QStringLiteral("F10"));
        widget<QSpinBox>(*dialog, "grid_width")->setValue(1200000); // more than a board can show
        dialog->accept();
        const settings::IniFile ini(iniPath());
        QCOMPARE(ini.readString(u"system", u"Show", {}), QStringLiteral("100000"));
        QCOMPARE(ini.readString(u"system", u"cbb_SwitchMethod", {}), QStringLiteral("3"));
        QCOMPARE(ini.readString(u"system", u"GridHeaderColor", {}), QStringLiteral("16776960"));
        QCOMPARE(ini.readString(u"system", u"DateTimeFormat", {}), QStringLiteral("hh:mm"));
        // A negative left edge is kept as stored.
        QCOMPARE(ini.readString(u"system", u"grid_left", {}), QStringLiteral("-5"));
        // The 1200000 typed above comes back as 32767.
        QCOMPARE(ini.readString(u"system", u"Grid_width", {}), QStringLiteral("32767"));
        QCOMPARE(ini.readString(u"Hotkey", u"SwitchMonitor", {}), QStringLiteral("F10"));
    }

    // Only the grid rectangle, the background colours and the background style ask for a new bitmap;
    // the values shown at the opening do not.
    void rebuildFlagFollowsTheBackgroundEditsOnly()
    {
        // A fresh dialog for each control, so only that one edit can have set the flag.
        for (const SettingControl &c : settingControls()) {
            auto dialog = open();
            dialog->show();
            // The values put into the controls at opening never set the flag.
            QVERIFY(!dialog->rebuildBackground());
            QWidget *w = dialog->control(c.name);
            switch (c.kind) {
            case ControlKind::Number: {
                auto *spin = qobject_cast<QSpinBox *>(w);
                // The same in-range change as for the stored values: up by one unless at the
                // maximum.
                spin->setValue(spin->value() < spin->maximum() ? spin->value() + 1 : spin->value() - 1);
                break;
            }
            case ControlKind::Colour:
                // XOR with 0xFF flips the low byte, so the colour always changes: 0x123456 becomes
                // 0x1234A9.
                qobject_cast<ColourEdit *>(w)->setValue(qobject_cast<ColourEdit *>(w)->value() ^ 0xFF);
                break;
            case ControlKind::List: {
                auto *list = qobject_cast<QComboBox *>(w);
                // A hidden list is skipped, since it cannot take key presses.
                if (list->isHidden())
                    continue;
                // Moves one entry through a key press, or up when already on the last entry, so
                // the change arrives as a user's would.
                QTest::keyClick(list, list->currentIndex() + 1 < list->count() ? Qt::Key_Down : Qt::Key_Up);
                break;
            }
            case ControlKind::Text:
                qobject_cast<QLineEdit *>(w)->setText(QStringLiteral("x"));
                break;
            case ControlKind::Check:
                qobject_cast<QCheckBox *>(w)->toggle();
                break;
            // Other kinds are skipped and not checked.
            default:
                continue;
            }
            QVERIFY2(dialog->rebuildBackground() == c.rebuildsBackground, qPrintable(c.name));
        }
    }

    void liveOnTheBoard()
    {
        // Known values on the board before any preview: a left edge of 80, a width of 1200 and a
        // first panel colour of 255.
        put("[system]\r\nGrid_Left=80\r\nGrid_width=1200\r\npanel_color1=255\r\n");
        auto dialog = open();
        screens::BoardScreens &screens = m_board->screens();
        widget<QSpinBox>(*dialog, "grid_left")->setValue(333);
        QCOMPARE(screens.x(), 333);
        // Kept to show that the next, too narrow width is not applied.
        const int width = screens.width();
        widget<QSpinBox>(*dialog, "grid_width")->setValue(500); // not more than half of 1920
        QCOMPARE(screens.width(), width);
        widget<QSpinBox>(*dialog, "grid_width")->setValue(1000);
        QCOMPARE(screens.width(), 1000);
        widget<QSpinBox>(*dialog, "grid_rowHeight")->setValue(55);
        QCOMPARE(screens.grid().look().rowHeight, 55);
        widget<QLineEdit>(*dialog, "title2")->setText(QStringLiteral("二号线"));
        QCOMPARE(m_board->title(2).text(), QStringLiteral("二号线"));
        widget<QSpinBox>(*dialog, "Marquee_Top")->setValue(17);
        QCOMPARE(m_board->marquee().y(), 17);
        widget<ColourEdit>(*dialog, "panel_color2")->setValue(0x00FF00);
        QCOMPARE(m_board->backgroundLook().end, QColor(Qt::green));
        dialog->reject();
        QVERIFY(!QFile::exists(iniPath()) || !fileBytes().contains("333")); // Cancel writes nothing
    }

    void screenListConditionRuleAndPicturePreviews()
    {
        put("[system]\r\nConditionField=6\r\n");
        auto dialog = open();
        auto *screens = widget<QListWidget>(*dialog, "cl_show");
        // Unchecking the first screen is undone at once, while the fourth screen can be unchecked.
        screens->item(0)->setCheckState(Qt::Unchecked);
        QCOMPARE(screens->item(0)->checkState(), Qt::Checked);
        screens->item(3)->setCheckState(Qt::Unchecked);
        QCOMPARE(screens->item(3)->checkState(), Qt::Unchecked);

        // With ConditionField 6 loaded, con1_s is enabled and con4_i is not; choosing index 3
        // swaps the two.
        QVERIFY(dialog->control(QStringLiteral("con1_s"))->isEnabled());
        QVERIFY(!dialog->control(QStringLiteral("con4_i"))->isEnabled());
        widget<QComboBox>(*dialog, "ConditionField")->setCurrentIndex(3);
        QVERIFY(!dialog->control(QStringLiteral("con1_s"))->isEnabled());
        QVERIFY(dialog->control(QStringLiteral("con4_i"))->isEnabled());

        auto *list = widget<QComboBox>(*dialog, "cbb_imgIndex2");
        auto *preview = widget<QLabel>(*dialog, "img2");
        // The preview shows a picture from the start, for the loaded number.
        QVERIFY(!preview->pixmap().isNull());
        const QImage before = preview->pixmap().toImage();
        list->setCurrentText(QStringLiteral("3"));
        // Choosing 3 changes the preview picture.
        QVERIFY(preview->pixmap().toImage() != before);
        // The list takes picture numbers only: other text cannot be typed, so nothing else is stored.
        QTest::keyClicks(list->lineEdit(), QStringLiteral("x"));
        QCOMPARE(list->currentText(), QStringLiteral("3"));
        list->setEditText(QString());
        QCOMPARE(dialog->values().value(QStringLiteral("cbb_imgIndex2")), 1); // the loaded value stays
    }

    // Every picture number the lists offer shows a picture of its own in the preview.
    void everyOfferedPictureNumberShowsItsOwnPicture()
    {
        auto dialog = open();
        for (const char *name : {"cbb_imgIndex5", "Boolean_index"}) {
            auto *list = widget<QComboBox>(*dialog, name);
            auto *preview =
                widget<QLabel>(*dialog, name == QByteArray("Boolean_index") ? "Img_boolean" : "img5");
            // Each list offers 18 picture numbers.
            QCOMPARE(list->count(), 18);
            QList<QImage> shown;
            for (int i = 0; i < list->count(); ++i) {
                list->setCurrentIndex(i);
                const QImage image = preview->pixmap().toImage();
                QVERIFY2(!image.isNull(), qPrintable(list->itemText(i)));
                // Compared with every earlier picture and not just the previous one, so no two
                // numbers share a picture.
                QVERIFY2(!shown.contains(image), qPrintable(list->itemText(i)));
                shown.append(image);
            }
        }
    }

    void hotKeyAndRangesAsTyped()
    {
        auto dialog = open();
        dialog->show();
        auto *hotKey = widget<HotKeyEdit>(*dialog, "hk_switch");
        QTest::keyClick(hotKey, Qt::Key_F11);
        // A function key alone is recorded with Ctrl added; with Shift held, Shift takes the place
        // of Ctrl.
        QCOMPARE(hotKey->text(), QStringLiteral("Ctrl+F11"));
        QTest::keyClick(hotKey, Qt::Key_F11, Qt::ShiftModifier);
        QCOMPARE(hotKey->text(), QStringLiteral("Shift+F11"));
        QTest::keyClick(hotKey, Qt::Key_Shift, Qt::ShiftModifier); // a modifier alone is no key
        QCOMPARE(hotKey->text(), QStringLiteral("Shift+F11"));

        auto *delay = widget<QSpinBox>(*dialog, "MarqueeDelay");
        delay->selectAll();
        QTest::keyClicks(delay, QStringLiteral("2"));
        QTest::keyClick(delay, Qt::Key_Return);
        // After 2 is typed and confirmed, the box holds 5: it does not take 2.
        QCOMPARE(delay->value(), 5);
        auto *rows = widget<QSpinBox>(*dialog, "grid_rowCnt");
        rows->setValue(0);
        // 0 is raised to 1, so there is always at least one row.
        QCOMPARE(rows->value(), 1);
    }

    void fontButtonStoresAtOnceWhateverTheDialogsEnd()
    {
        auto dialog = open();
        dialog->show();
        // Set up before the click below that opens the font chooser; the callback picks size 21
        // and accepts.
        test::whenShown<QDialog>([](QDialog &chooser) {
            auto *fonts = chooser.findChild<QFontDialog *>();
            QFont font = fonts->currentFont();
            font.setPointSize(21);
            fonts->setCurrentFont(font);
            chooser.accept();
        });
        widget<QPushButton>(*dialog, "btn_grid_font")->click();
        // The size is already in the file, before the settings dialog has ended.
        QCOMPARE(settings::IniFile(iniPath()).readInteger(u"Grid", u"ShowGrid_FontSize", 0), 21);
        QCOMPARE(m_board->screens().grid().look().contentFont.pointSize(), 21);
        dialog->reject();
        // Cancelling the settings dialog does not take the stored font size back.
        QCOMPARE(settings::IniFile(iniPath()).readInteger(u"Grid", u"ShowGrid_FontSize", 0), 21);
    }

    // A full disk (or a read-only folder): OK tells why, the dialog stays open and the file keeps its text.
    void unwritableFileIsReportedAndKeptWhole()
    {
        put("[system]\r\nGrid_Left=90\r\n");
        const QByteArray before = fileBytes();
        auto dialog = open();
        dialog->show();
        widget<QLineEdit>(*dialog, "title1")->setText(QStringLiteral("新标题"));
        // With SIGXFSZ ignored, a write past the file size limit fails with an error instead of
        // ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit tiny = old;
        // The existing file is 24 bytes and fits under 64, while writing all the settings goes
        // past the limit and fails.
        tiny.rlim_cur = 64;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        dialog->accept();
        // Restored straight after OK, so reading the file below and the later tests are not
        // limited.
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &old), 0);
        QCOMPARE(m_errors.size(), 1);
        // The error names the settings file's path.
        QVERIFY2(m_errors.first().contains(iniPath()), qPrintable(m_errors.first()));
        QVERIFY(dialog->isVisible());
        // The failed write left the earlier file whole.
        QCOMPARE(fileBytes(), before);
    }

private:
    // QTemporaryDir deletes the folder and the files in it when the test object is destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<BoardWindow> m_board;
    // Never connected in this test, so any server query the dialog makes fails.
    net::BoardSession m_session;
    std::unique_ptr<settings::IniFile> m_ini;
    QStringList m_errors;
};

QTEST_MAIN(TestSettingsDialog)
#include "test_settings_dialog.moc"
