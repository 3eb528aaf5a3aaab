#pragma once
// The settings dialog "设置": every setting of QLBillboard.ini on five tabs (通用, 字段, 工序, 表格_柱状图,
// 进度质量), the controls as the settings control table lists them. Many edits show on the board at once
// (live preview); the board reloads its settings from the file after the dialog, which keeps the preview
// after OK and undoes it after Cancel. OK writes every control in one go; a file that cannot be written is
// reported and the dialog stays open with the file as it was. The three font buttons store their font at
// once. The tab 字段 (sort order and the field settings of FieldSet) is for the administrator only.
//
// Thread: UI thread. The field settings are read and written through the board's session.

#include "board_core/field_set_table.h"
#include "board_core/settings_controls.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QButtonGroup;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QListWidget;
class QTabWidget;
class QTableView;
class QToolButton;

namespace qlkb::settings {
class IniFile;
}

namespace qlkb::board {

class BoardWindow;

class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    enum class NavigatorButton { Edit, Post, Cancel, Refresh };

    // `userName`: the identified user (empty when nobody is); the tab 字段 shows for "admin" only.
    SettingsDialog(settings::IniFile &ini, BoardWindow &board, net::BoardSession &session,
                   const QString &userName, QWidget *parent = nullptr);

    // Where errors go (a failed write, a failed field-list query); the standard error box by default.
    void setErrorSink(std::function<void(const QString &)> sink) { m_error = std::move(sink); }
    // Loads the field settings when the tab 字段 is for this user; a failure is reported and hides the tab.
    // Runs once, when the dialog is first shown, unless called before.
    void loadFields();

    // An edit touched the grid rectangle, the background colours or the background style.
    bool rebuildBackground() const { return m_rebuild; }

    // The controls' values as OK would store them.
    SettingValues values() const;
    QTabWidget &pages() { return *m_pages; }
    bool fieldsTabShown() const;
    // The stored control named `name` (see settingControls()), or another named part of the dialog.
    QWidget *control(const QString &name) const;
    QButtonGroup *radioGroup(const QString &name) const { return m_radioGroups.value(name); }
    FieldSetTable &fields() { return m_fields; }
    QTableView &fieldsGrid() { return *m_fieldsGrid; }
    QToolButton &navigator(NavigatorButton button) { return *m_navigator[int(button)]; }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *make(const QString &name);
    void addRow(QGridLayout *grid, int row, int column, const QString &caption, const QString &name);
    QWidget *createGeneralTab();
    QWidget *createFieldsTab();
    QWidget *createProcessTab();
    QWidget *createGridAndChartsTab();
    QWidget *createTotalsTab();
    QWidget *fontButton(const QString &name, const QString &caption, void (SettingsDialog::*choose)());

    void load();
    void setValue(const SettingControl &c, const QVariant &value);
    QVariant value(const SettingControl &c) const;
    void connectPreviews();
    void connectRebuild(const SettingControl &c);
    void previewNumber(const QString &name, int value);
    void previewText(const QString &name, const QString &text);
    void previewColour(const QString &name, qint32 value);
    void showPicture(QLabel *preview, int index);
    void showPictureOf(QComboBox *list, QLabel *preview);
    void applyConditionRule();
    void keepGridScreenTicked();

    void chooseGridFont();
    void chooseHeaderFont();
    void chooseChartTitleFont();

    settings::IniFile &m_ini;
    BoardWindow &m_board;
    QString m_userName;
    FieldSetTable m_fields;
    SettingValues m_loaded;
    QHash<QString, QWidget *> m_controls;
    QHash<QString, QButtonGroup *> m_radioGroups;
    QTabWidget *m_pages;
    QWidget *m_fieldsTab = nullptr;
    QTableView *m_fieldsGrid = nullptr;
    QList<QToolButton *> m_navigator;
    QList<QLabel *> m_stepPreviews;
    QLabel *m_yesPreview = nullptr;
    std::function<void(const QString &)> m_error;
    bool m_loading = false;
    bool m_rebuild = false;
    bool m_fieldsLoaded = false;
};

} // namespace qlkb::board
