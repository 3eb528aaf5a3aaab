#pragma once
// The settings dialog "设置": every setting of QLBillboard.ini on five tabs (通用, 字段, 工序, 表格_柱状图,
// 进度质量), each control made and placed from its row of the key table (setting_keys.h). Many edits show
// on the board at once (live preview); Cancel puts the board back as it was, OK writes every control in
// one go (the board then reloads its settings); a file that cannot be written is reported and the dialog
// stays open with the file as it was. The three font buttons store their font at once, whatever the
// dialog's end. The tab 字段 (sort order and the field settings of FieldSet) is for the administrator only.
//
// Thread: UI thread. The field settings are read and written through the board's session, one request at a
// time (FieldSetTable): while one is out the tab's navigator is disabled, and OK or Cancel take effect once
// its answer is handled.

#include "board_core/field_set_table.h"
#include "board_core/settings_controls.h"
#include "board_ui/board_preview.h"
#include "board_ui/setting_editor.h"

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;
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
    FieldSetTable &fields() { return m_fields; }
    QTableView &fieldsGrid() { return *m_fieldsGrid; }
    QToolButton &navigator(NavigatorButton button) { return *m_navigator[int(button)]; }

    void accept() override;
    // Puts the board back as it was before the previews; writes nothing (to the settings file).
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void makeEditors();
    QWidget *makeGroup(SettingsGroup group);
    void place(QGridLayout *grid, SettingEditor &editor);
    QWidget *createTab(SettingsTab tab);
    QWidget *createFieldsTab();
    QWidget *createFieldList();
    void addExtras();
    QWidget *fontButton(const QString &name, const QString &caption, void (SettingsDialog::*choose)());

    void load();
    void setFieldsBusy(bool busy);
    void connectEditor(SettingEditor &editor);
    void showPicture(QLabel *preview, const QVariant &number);
    void applyConditionRule(const SettingEditor &conditionField);

    void chooseGridFont();
    void chooseHeaderFont();
    void chooseChartTitleFont();

    settings::IniFile &m_ini;
    BoardWindow &m_board;
    QString m_userName;
    FieldSetTable m_fields;
    BoardPreview m_preview;
    SettingValues m_loaded;
    std::vector<std::unique_ptr<SettingEditor>> m_editors;
    std::array<QWidget *, kSettingsGroupCount> m_groups{};
    std::array<QGridLayout *, kSettingsGroupCount> m_grids{};
    QTabWidget *m_pages;
    QWidget *m_fieldsTab = nullptr;
    QTableView *m_fieldsGrid = nullptr;
    QList<QToolButton *> m_navigator;
    QLineEdit *m_marqueeCaption = nullptr;
    std::function<void(const QString &)> m_error;
    bool m_loading = false;
    bool m_rebuild = false;
    bool m_fieldsLoaded = false;
    void (SettingsDialog::*m_endWhenIdle)() = nullptr; // accept or reject, asked for while a request was out
};

} // namespace qlkb::board
