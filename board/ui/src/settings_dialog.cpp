/*
 * Builds the tabbed settings dialog over the stored settings: one SettingEditor per described
 * control, placed in group boxes that are stacked into tab pages. The constructor's order matters:
 * editors, then groups, tabs and extras, then the signal connections, then load, so that loading
 * reaches previews and rules. While values change, the board shows them live; OK saves every value
 * to the ini file, and Cancel restores the board. The fields tab edits a FieldSetTable through a
 * filter and is shown only to admin after a successful reload. Font buttons store their choice
 * immediately, and ending the dialog waits while the field table is busy.
 */
#include "board_ui/settings_dialog.h"

#include "board_ui/board_window.h"
#include "board_ui/colour_edit.h"
#include "board_ui/dialog_parts.h"
#include "board_ui/marquee_widget.h"

#include "board_core/stored_font.h"
#include "board_paint/color.h"
#include "board_screens/paging.h"
#include "board_screens/row_colouring.h"
#include "board_ui/board_screens.h"
#include "board_ui/step_images.h"
#include "settings/ini_file.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace qlkb::board {

namespace {

// The rows of FieldSet the tick 仅显示显示字段 leaves in the grid: those shown on the board.
class ShownFieldsFilter : public QSortFilterProxyModel
{
public:
    explicit ShownFieldsFilter(FieldSetTable &table, QObject *parent)
        : QSortFilterProxyModel(parent), m_table(table)
    {
        // The filter reads its rows from the table and re-sorts and re-filters when the table
        // changes.
        setSourceModel(&table);
        setDynamicSortFilter(true);
    }
    void setOnlyShown(bool only)
    {
        m_onlyShown = only;
        // invalidateFilter makes every row pass through filterAcceptsRow again.
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &) const override
    {
        return !m_onlyShown || m_table.shown(row);
    }

private:
    FieldSetTable &m_table;
    bool m_onlyShown = false;
};

StoredFont storedFontOf(const QFont &font, qint32 colour)
{
    // The point size is clamped to the stored range. A font sized in pixels reports -1, which
    // becomes kMinFontSize.
    return StoredFont{font.family(), std::clamp(font.pointSize(), kMinFontSize, kMaxFontSize), colour,
                      FontStyle{font.bold(), font.italic(), font.underline(), font.strikeOut()}};
}

// The font dialog of the font buttons: font and colour, preset with the current ones.
std::optional<StoredFont> chooseFont(const StoredFont &current, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("字体"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *fonts = new QFontDialog(toQFont(current), &dialog);
    // Qt::Widget embeds the font dialog as a child inside this dialog instead of a separate
    // window; its own buttons are hidden in favour of the shared OK/Cancel.
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    layout->addWidget(fonts);
    auto *colourRow = new QHBoxLayout;
    colourRow->addWidget(new QLabel(QStringLiteral("颜色"), &dialog));
    auto *colour = new ColourEdit(&dialog);
    colour->setValue(current.color);
    colourRow->addWidget(colour);
    colourRow->addStretch();
    layout->addLayout(colourRow);
    layout->addWidget(okCancelButtons(&dialog));
    // Cancel gives nullopt, so callers leave both board and file unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return storedFontOf(fonts->currentFont(), colour->value());
}

} // namespace

SettingsDialog::SettingsDialog(settings::IniFile &ini, BoardWindow &board, net::BoardSession &session,
                               const QString &userName, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_ini(ini), m_board(board), m_userName(userName), m_fields(session), m_preview(board),
      m_pages(new QTabWidget(this))
{
    setWindowTitle(QStringLiteral("设置"));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(13);
    setFont(font);
    // Every error, whether from saving, field writes or fonts, is reported through this one
    // message box.
    m_error = [this](const QString &text) { QMessageBox::critical(this, windowTitle(), text); };

    // The editors and their groups must exist first, because createTab and createFieldsTab only
    // collect the group widgets.
    makeEditors();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_pages);
    m_pages->addTab(createTab(SettingsTab::General), QStringLiteral("通用"));
    // The fields tab is created before connectEditor runs, since the ShownFieldsOnly rule casts
    // the grid's model to the filter made here.
    m_fieldsTab = createFieldsTab();
    m_pages->addTab(m_fieldsTab, QStringLiteral("字段"));
    m_pages->addTab(createTab(SettingsTab::Process), QStringLiteral("工序"));
    m_pages->addTab(createTab(SettingsTab::GridAndCharts), QStringLiteral("表格_柱状图"));
    m_pages->addTab(createTab(SettingsTab::Totals), QStringLiteral("进度质量"));
    addExtras();
    layout->addWidget(okCancelButtons(this));
    setFixedSize(643, 617);

    // Opening: first tab, stored values (their previews applied again), no rebuild yet.
    m_pages->setCurrentIndex(0);
    // The connections come before load, so the changed signals emitted while loading reach
    // previews, pictures and rules.
    for (const auto &editor : m_editors)
        connectEditor(*editor);
    load();
    m_rebuild = false;
    // The fields tab stays hidden until loadFields reloads successfully for admin.
    m_pages->setTabVisible(m_pages->indexOf(m_fieldsTab), false);
    m_marqueeCaption->setText(m_board.marquee().text());
}

// ---- Controls and their places ----

void SettingsDialog::makeEditors()
{
    for (const SettingControl &c : settingControls()) {
        std::unique_ptr<SettingEditor> editor = SettingEditor::create(c, this);
        // Sort and condition lists get their items before load, so stored indexes and texts find
        // their entries.
        if (c.boardItems == BoardItems::SortFields)
            editor->setItems(screens::sortFields());
        else if (c.boardItems == BoardItems::ConditionFields)
            editor->setItems(screens::conditionFields());
        m_editors.push_back(std::move(editor));
    }
    // Groups are made once every editor exists, because makeGroup places editors by their group.
    for (int g = 0; g < kSettingsGroupCount; ++g)
        m_groups[g] = makeGroup(SettingsGroup(g));
}

QWidget *SettingsDialog::makeGroup(SettingsGroup group)
{
    const SettingsGroupInfo &info = settingsGroup(group);
    // An untitled group is a bare widget without margins, so its controls line up with those
    // around it.
    QWidget *box = info.title.isEmpty() ? new QWidget(this) : new QGroupBox(info.title, this);
    auto *grid = new QGridLayout(box);
    if (info.title.isEmpty())
        grid->setContentsMargins(0, 0, 0, 0);
    m_grids[int(group)] = grid;
    for (const auto &editor : m_editors)
        if (editor->control().group == group)
            place(grid, *editor);
    // Hidden groups still hold their editors, whose values are loaded and saved like the rest.
    box->setVisible(!info.hidden);
    return box;
}

// A caption stands left of its control (above the screen list); check boxes and radio groups carry their
// caption themselves. A picture list has its picture beside it.
void SettingsDialog::place(QGridLayout *grid, SettingEditor &editor)
{
    const SettingControl &c = editor.control();
    int row = c.row;
    int column = c.column;
    const bool ownCaption = c.kind == ControlKind::Check || c.kind == ControlKind::RadioGroup;
    // With a caption, the control moves one place: below it for the screen list, right of it
    // otherwise. For example, a control at (2,0) puts its caption at (2,0) and itself at (2,1).
    if (!ownCaption && !c.caption.isEmpty()) {
        auto *caption = new QLabel(c.caption, this);
        if (c.kind == ControlKind::ScreenList) {
            grid->addWidget(caption, row++, column);
        } else {
            grid->addWidget(caption, row, column++, Qt::AlignRight);
        }
    }
    grid->addWidget(&editor.widget(), row, column);
    if (!c.picturePreview.isEmpty()) {
        auto *picture = new QLabel(this);
        picture->setObjectName(c.picturePreview);
        picture->setFixedSize(32, 32);
        // The picture sits in the next column and is refreshed on every changed of the editor.
        grid->addWidget(picture, row, column + 1);
        connect(&editor, &SettingEditor::changed, this,
                [this, picture, &editor] { showPicture(picture, editor.value()); });
    }
}

QWidget *SettingsDialog::createTab(SettingsTab tab)
{
    auto *page = new QWidget(this);
    auto *columns = new QHBoxLayout(page);
    QList<QVBoxLayout *> stacks;
    for (int g = 0; g < kSettingsGroupCount; ++g) {
        const SettingsGroupInfo &info = settingsGroup(SettingsGroup(g));
        if (info.tab != tab)
            continue;
        // Stacks are created on demand, so a group in column 2 also creates empty stacks 0 and 1.
        while (stacks.size() <= info.column) {
            stacks << new QVBoxLayout;
            columns->addLayout(stacks.last());
        }
        stacks[info.column]->addWidget(m_groups[g]);
    }
    // A trailing stretch keeps each column's groups at the top.
    for (QVBoxLayout *stack : stacks)
        stack->addStretch();
    return page;
}

// What the groups hold beside the stored controls: headings, the font buttons, the marquee text.
void SettingsDialog::addExtras()
{
    const auto heading = [this](SettingsGroup group, int row, int column, const char *text, int span = 1) {
        m_grids[int(group)]->addWidget(new QLabel(QString::fromUtf8(text), this), row, column, 1, span);
    };

    QGridLayout *marquee = m_grids[int(SettingsGroup::Marquee)];
    // The marquee text is read-only; it is set from the board's marquee in the constructor.
    marquee->addWidget(new QLabel(QStringLiteral("内容"), this), 4, 0, Qt::AlignRight);
    m_marqueeCaption = new QLineEdit(this);
    m_marqueeCaption->setObjectName(QStringLiteral("MarqueeCaption"));
    m_marqueeCaption->setReadOnly(true);
    m_marqueeCaption->setToolTip(QStringLiteral("网络版跑马灯内容由管理员统一设置"));
    marquee->addWidget(m_marqueeCaption, 4, 1, 1, 3);

    heading(SettingsGroup::ProcessSteps, 0, 0, "工序");
    heading(SettingsGroup::ProcessSteps, 0, 1, "图片", 2);
    heading(SettingsGroup::ProcessSteps, 0, 3, "纯色");
    // Column 4 takes the spare width, so the step columns keep their size.
    m_grids[int(SettingsGroup::ProcessSteps)]->setColumnStretch(4, 1);

    auto *fonts = new QHBoxLayout;
    fonts->addWidget(new QLabel(QStringLiteral("字体"), this));
    fonts->addWidget(fontButton(QStringLiteral("btn_header_font"), QStringLiteral("标题"),
                                &SettingsDialog::chooseHeaderFont));
    fonts->addWidget(
        fontButton(QStringLiteral("btn_grid_font"), QStringLiteral("内容"), &SettingsDialog::chooseGridFont));
    // The two font buttons share row 2 of the grid group, from column 4 over four columns.
    m_grids[int(SettingsGroup::Grid)]->addLayout(fonts, 2, 4, 1, 4);

    heading(SettingsGroup::Condition, 1, 1, "文本");
    heading(SettingsGroup::Condition, 1, 2, "整数");
    heading(SettingsGroup::Condition, 1, 3, "颜色");

    QGridLayout *chart = m_grids[int(SettingsGroup::Chart)];
    heading(SettingsGroup::Chart, 0, 0, "字体");
    chart->addWidget(fontButton(QStringLiteral("btn_font_title"), QStringLiteral("标题"),
                                &SettingsDialog::chooseChartTitleFont),
                     0, 1);
    chart->setColumnStretch(5, 1);

    m_grids[int(SettingsGroup::ProgressGauge)]->setColumnStretch(6, 1);
    m_grids[int(SettingsGroup::QualityGauge)]->setColumnStretch(6, 1);
}

QWidget *SettingsDialog::fontButton(const QString &name, const QString &caption,
                                    void (SettingsDialog::*choose)())
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(name);
    connect(button, &QPushButton::clicked, this, choose);
    return button;
}

QWidget *SettingsDialog::control(const QString &name) const
{
    // Controls are found by object name, which SettingEditor sets from the control's name; the
    // first match wins.
    return findChild<QWidget *>(name);
}

// ---- Fields tab ----

QWidget *SettingsDialog::createFieldsTab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    // The sort and field-check groups sit on this page rather than on one made by createTab.
    layout->addWidget(m_groups[int(SettingsGroup::Sort)]);
    layout->addWidget(createFieldList(), 1);
    layout->addWidget(m_groups[int(SettingsGroup::FieldChecks)]);
    auto *note =
        new QLabel(QStringLiteral("说明：1.是否显示、显示顺序、显示宽度仅对手机APP有效;2.字典内容用英文,"
                                  "分隔;3.手机端无法显示图片字段，请不要勾选。"),
                   this);
    note->setObjectName(QStringLiteral("Label40"));
    note->setWordWrap(true);
    layout->addWidget(note);
    return page;
}

// The navigator bar and the grid of FieldSet.
QWidget *SettingsDialog::createFieldList()
{
    auto *panel = new QWidget(this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    const char *const captions[] = {"编辑", "保存", "取消", "刷新"};
    for (const char *caption : captions) {
        auto *button = new QToolButton(this);
        button->setText(QString::fromUtf8(caption));
        // The buttons take no focus: an open editor keeps it until 保存 or 取消 acts on it.
        button->setFocusPolicy(Qt::NoFocus);
        // m_navigator follows the captions' order, and the NavigatorButton values index into it.
        m_navigator << button;
        bar->addWidget(button);
    }
    bar->addStretch();
    layout->addLayout(bar);

    m_fieldsGrid = new QTableView(panel);
    auto *filter = new ShownFieldsFilter(m_fields, this);
    m_fieldsGrid->setModel(filter);
    m_fieldsGrid->verticalHeader()->hide();
    // Moving to another cell opens its editor immediately, so the grid edits as the user moves
    // through it.
    m_fieldsGrid->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                                  QAbstractItemView::DoubleClicked);
    QHeaderView *header = m_fieldsGrid->horizontalHeader();
    header->setDefaultAlignment(Qt::Alignment::fromInt(int(Qt::AlignCenter) | int(Qt::TextWordWrap)));
    header->setSectionResizeMode(QHeaderView::Fixed);
    // The header is two text lines high to fit the wrapped captions.
    header->setMinimumHeight(2 * fontMetrics().height() + 6);
    // One width per FieldSetTable column, in column order.
    const int widths[FieldSetTable::ColumnCount] = {75, 110, 40, 40, 40, 40, 220};
    for (int column = 0; column < FieldSetTable::ColumnCount; ++column)
        m_fieldsGrid->setColumnWidth(column, widths[column]);
    layout->addWidget(m_fieldsGrid, 1);
    connect(&m_fields, &FieldSetTable::writeFailed, this, [this](const QString &text) { m_error(text); });
    // While the table is busy, the navigator is disabled; when it becomes idle, any deferred
    // accept or reject runs.
    connect(&m_fields, &FieldSetTable::busyChanged, this, &SettingsDialog::setFieldsBusy);

    connect(m_navigator[int(NavigatorButton::Edit)], &QToolButton::clicked, this, [this] {
        const QModelIndex at = m_fieldsGrid->currentIndex();
        if (at.isValid())
            m_fieldsGrid->edit(at);
    });
    // An open editor gives its value to the grid when it loses the focus.
    connect(m_navigator[int(NavigatorButton::Post)], &QToolButton::clicked, this,
            [this] { m_fieldsGrid->setFocus(); });
    // Esc in an open editor drops what was typed.
    connect(m_navigator[int(NavigatorButton::Cancel)], &QToolButton::clicked, this, [this] {
        QWidget *editor = QApplication::focusWidget();
        // Only an editor inside the grid is sent Esc; with the focus on the grid itself or
        // elsewhere, nothing happens.
        if (!editor || editor == m_fieldsGrid || !m_fieldsGrid->isAncestorOf(editor))
            return;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(editor, &escape);
    });
    connect(m_navigator[int(NavigatorButton::Refresh)], &QToolButton::clicked, this,
            [this] { m_fields.reload(); });

    return panel;
}

// ---- Values ----

void SettingsDialog::load()
{
    // m_loaded keeps every stored value; a name without an entry gives an invalid QVariant to its
    // editor.
    m_loaded = loadSettingValues(m_ini);
    // While m_loading is set, edited signals do not mark the background for rebuilding.
    m_loading = true;
    for (const auto &editor : m_editors)
        editor->setValue(m_loaded.value(editor->control().name));
    // Once more for every control, also those whose value did not change: previews, pictures and rules.
    for (const auto &editor : m_editors)
        emit editor->changed();
    m_loading = false;
}

SettingValues SettingsDialog::values() const
{
    // Starting from the loaded values means a key with no editor, or with an invalid editor value,
    // keeps its stored value; NumberList text "abc" leaves the old number.
    SettingValues values = m_loaded;
    for (const auto &editor : m_editors)
        if (const QVariant v = editor->value(); v.isValid())
            values[editor->control().name] = v;
    return values;
}

void SettingsDialog::accept()
{
    if (m_fields.busy()) {
        // The call is remembered and repeated by setFieldsBusy once the table is idle.
        m_endWhenIdle = &SettingsDialog::accept;
        return;
    }
    try {
        saveSettingValues(m_ini, values());
    } catch (const settings::IniWriteError &e) {
        // After a failed write the dialog stays open with its values.
        m_error(QStringLiteral("设置未保存：%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    QDialog::accept();
}

// ---- Field settings ----

bool SettingsDialog::fieldsTabShown() const
{
    return m_pages->isTabVisible(m_pages->indexOf(m_fieldsTab));
}

void SettingsDialog::loadFields()
{
    // The flag is set before the user check, so showEvent never retries, even for other users.
    m_fieldsLoaded = true;
    if (m_userName != QStringLiteral("admin"))
        return;
    m_fields.reload([this](bool ok) {
        if (ok)
            m_pages->setTabVisible(m_pages->indexOf(m_fieldsTab), true);
    });
}

void SettingsDialog::setFieldsBusy(bool busy)
{
    for (QToolButton *button : std::as_const(m_navigator))
        button->setEnabled(!busy);
    if (!busy && m_endWhenIdle)
        (this->*std::exchange(m_endWhenIdle, nullptr))();
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The field table is loaded on the first show only.
    if (!m_fieldsLoaded)
        loadFields();
}

void SettingsDialog::reject()
{
    if (m_fields.busy()) {
        m_endWhenIdle = &SettingsDialog::reject;
        return;
    }
    // Only the live previews are undone; fonts chosen through the font buttons are already stored.
    m_preview.restore();
    QDialog::reject();
}

// ---- Live preview and rules ----

void SettingsDialog::connectEditor(SettingEditor &editor)
{
    const SettingControl &c = editor.control();
    if (c.preview != Preview::None)
        connect(&editor, &SettingEditor::changed, this,
                [this, &editor] { m_preview.show(editor.control().preview, editor.value()); });
    if (c.rebuildsBackground)
        connect(&editor, &SettingEditor::edited, this, [this] {
            if (!m_loading)
                m_rebuild = true;
        });
    if (c.rule == DialogRule::ConditionField)
        connect(&editor, &SettingEditor::changed, this, [this, &editor] { applyConditionRule(editor); });
    if (c.rule == DialogRule::ShownFieldsOnly)
        connect(&editor, &SettingEditor::changed, this, [this, &editor] {
            // The model is the ShownFieldsFilter that createFieldList set on the grid.
            static_cast<ShownFieldsFilter *>(m_fieldsGrid->model())->setOnlyShown(editor.value().toBool());
        });
}

// A number that is no picture number leaves the preview as it was.
void SettingsDialog::showPicture(QLabel *preview, const QVariant &number)
{
    if (!number.isValid())
        return;
    const QList<QImage> &pictures = screens::stepImages();
    const int index = number.toInt();
    if (index >= 0 && index < pictures.size())
        preview->setPixmap(QPixmap::fromImage(pictures[index]));
    else
        preview->clear();
}

// The text thresholds are for the text fields (型号, 客户, 紧急程度, 文本字段1: index above 5), the integer
// thresholds for the others; the disabled ones keep their values.
void SettingsDialog::applyConditionRule(const SettingEditor &conditionField)
{
    // For example, a condition field of 7 enables the text thresholds and disables the integer
    // ones; 3 does the reverse.
    const bool texts = conditionField.value().toInt() > 5;
    for (const auto &editor : m_editors) {
        if (editor->control().rule == DialogRule::TextThreshold)
            editor->widget().setEnabled(texts);
        else if (editor->control().rule == DialogRule::IntegerThreshold)
            editor->widget().setEnabled(!texts);
    }
}

// ---- Font buttons: each font is stored at once, whatever the dialog's end ----

void SettingsDialog::chooseGridFont()
{
    const std::optional<StoredFont> chosen = chooseFont(readPrefixedFont(m_ini, u"Grid", u"ShowGrid"), this);
    if (!chosen)
        return;
    // The grid shows the font at once. If writing it fails, the error is shown, but the grid keeps
    // the new font.
    screens::GridLook look = m_board.screens().grid().look();
    look.contentFont = toQFont(*chosen);
    look.contentColour = paint::boardColor(chosen->color);
    m_board.screens().grid().setLook(look);
    try {
        writePrefixedFont(m_ini, u"Grid", u"ShowGrid", *chosen);
    } catch (const settings::IniWriteError &e) {
        m_error(QString::fromUtf8(e.what()));
    }
}

void SettingsDialog::chooseHeaderFont()
{
    const std::optional<StoredFont> chosen =
        chooseFont(readPrefixedFont(m_ini, u"GridHeader", u"cxStyle_header"), this);
    if (!chosen)
        return;
    screens::GridLook look = m_board.screens().grid().look();
    look.headerFont = toQFont(*chosen);
    look.headerTextColour = paint::boardColor(chosen->color);
    m_board.screens().grid().setLook(look);
    try {
        writePrefixedFont(m_ini, u"GridHeader", u"cxStyle_header", *chosen);
    } catch (const settings::IniWriteError &e) {
        m_error(QString::fromUtf8(e.what()));
    }
}

void SettingsDialog::chooseChartTitleFont()
{
    // The chart title font is kept in separate SYSTEM keys and has no stored style.
    const BoardSettings s = loadBoardSettings(m_ini);
    const std::optional<StoredFont> chosen =
        chooseFont(StoredFont{s.chartTitleFontName, s.chartTitleFontSize, s.chartTitleFontColor, {}}, this);
    if (!chosen)
        return;
    paint::ChartLook look = m_board.screens().chart().look();
    QFont font(chosen->name);
    font.setPointSize(chosen->size);
    look.titleFont = font;
    look.titleColor = paint::boardColor(chosen->color);
    m_board.screens().chart().setLook(look);
    try {
        // The three keys are written in one batch and committed together at the end; a write error
        // is shown, while the chart keeps the new look.
        settings::IniFile::Batch batch(m_ini);
        m_ini.writeString(u"SYSTEM", u"titlefontname", chosen->name);
        m_ini.writeInteger(u"SYSTEM", u"titlefontsize", chosen->size);
        m_ini.writeInteger(u"SYSTEM", u"titlefontColor", chosen->color);
        batch.commit();
    } catch (const settings::IniWriteError &e) {
        m_error(QString::fromUtf8(e.what()));
    }
}

} // namespace qlkb::board
