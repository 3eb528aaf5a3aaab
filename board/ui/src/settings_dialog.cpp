#include "board_ui/settings_dialog.h"

#include "board_ui/board_window.h"
#include "board_ui/colour_edit.h"
#include "board_ui/dialog_parts.h"
#include "board_ui/effect_label.h"
#include "board_ui/hot_key_edit.h"
#include "board_ui/marquee_widget.h"

#include "board_core/stored_font.h"
#include "board_paint/background.h"
#include "board_paint/color.h"
#include "board_screens/paging.h"
#include "board_screens/row_colouring.h"
#include "board_ui/board_screens.h"
#include "board_ui/step_images.h"
#include "settings/ini_file.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace qlkb::board {

namespace {

// Numbers shown with thousands separators, and numbers whose zero shows as an empty edit.
bool groupedNumber(const QString &name)
{
    static const QStringList names{"MarqueeHeight", "grid_rowHeight", "grid_rowCnt", "grid_headerHeight",
                                   "con1_i",        "con2_i",         "con3_i",      "con4_i",
                                   "png_h",         "png_w",          "num_h",       "num_w",
                                   "png1Top",       "png3top"};
    return names.contains(name);
}
bool blankZero(const QString &name)
{
    return name == QStringLiteral("logo_width") || name == QStringLiteral("logo_height") ||
           name == QStringLiteral("MarqueeWidth");
}

// The rows of FieldSet the tick 仅显示显示字段 leaves in the grid: those shown on the board.
class ShownFieldsFilter : public QSortFilterProxyModel
{
public:
    explicit ShownFieldsFilter(FieldSetTable &table, QObject *parent)
        : QSortFilterProxyModel(parent), m_table(table)
    {
        setSourceModel(&table);
        setDynamicSortFilter(true);
    }
    void setOnlyShown(bool only)
    {
        m_onlyShown = only;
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
    return StoredFont{font.family(), std::clamp(font.pointSize(), MinFontSize, MaxFontSize), colour,
                      FontStyle{font.bold(), font.italic(), font.underline(), font.strikeOut()}};
}

// The font dialog of the font buttons: font and colour, preset with the current ones.
std::optional<StoredFont> chooseFont(const StoredFont &current, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("字体"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *fonts = new QFontDialog(toQFont(current), &dialog);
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
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return storedFontOf(fonts->currentFont(), colour->value());
}

} // namespace

SettingsDialog::SettingsDialog(settings::IniFile &ini, BoardWindow &board, net::BoardSession &session,
                               const QString &userName, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_ini(ini), m_board(board), m_userName(userName), m_fields(session), m_pages(new QTabWidget(this))
{
    setWindowTitle(QStringLiteral("设置"));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(13);
    setFont(font);
    m_error = [this](const QString &text) { QMessageBox::critical(this, windowTitle(), text); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_pages);
    m_pages->addTab(createGeneralTab(), QStringLiteral("通用"));
    m_fieldsTab = createFieldsTab();
    m_pages->addTab(m_fieldsTab, QStringLiteral("字段"));
    m_pages->addTab(createProcessTab(), QStringLiteral("工序"));
    m_pages->addTab(createGridAndChartsTab(), QStringLiteral("表格_柱状图"));
    m_pages->addTab(createTotalsTab(), QStringLiteral("进度质量"));
    layout->addWidget(okCancelButtons(this));
    setFixedSize(643, 617);

    // Opening: first tab, lists of the board, stored values (their previews applied again), no rebuild yet.
    m_pages->setCurrentIndex(0);
    connectPreviews();
    load();
    m_rebuild = false;
    applyConditionRule();
    m_pages->setTabVisible(m_pages->indexOf(m_fieldsTab), false);
    auto *caption = qobject_cast<QLineEdit *>(control(QStringLiteral("MarqueeCaption")));
    caption->setReadOnly(true);
    caption->setToolTip(QStringLiteral("网络版跑马灯内容由管理员统一设置"));
    caption->setText(m_board.marquee().text());
    for (int i = 0; i < ProcessStepCount; ++i)
        showPictureOf(qobject_cast<QComboBox *>(control(QStringLiteral("cbb_imgIndex%1").arg(i + 1))),
                      m_stepPreviews[i]);
    showPictureOf(qobject_cast<QComboBox *>(control(QStringLiteral("Boolean_index"))), m_yesPreview);
}

// ---- Controls ----

QWidget *SettingsDialog::make(const QString &name)
{
    const SettingControl *c = settingControl(name);
    QWidget *widget = nullptr;
    if (!c) {
        widget = new QLineEdit(this); // MarqueeCaption: shown, never stored
    } else {
        switch (c->kind) {
        case ControlKind::Number: {
            auto *spin = new QSpinBox(this);
            spin->setRange(c->min, c->max);
            spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
            spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
            spin->setMinimumWidth(60);
            spin->setGroupSeparatorShown(groupedNumber(name));
            if (blankZero(name) && c->min == 0)
                spin->setSpecialValueText(QStringLiteral(" "));
            widget = spin;
            break;
        }
        case ControlKind::Colour:
            widget = new ColourEdit(this);
            break;
        case ControlKind::Text:
            widget = new QLineEdit(this);
            break;
        case ControlKind::Check:
            widget = new QCheckBox(this);
            break;
        case ControlKind::List:
        case ControlKind::NumberList:
        case ControlKind::TextList: {
            auto *list = new QComboBox(this);
            list->addItems(c->items);
            if (c->kind != ControlKind::List) {
                list->setEditable(true);
                list->setInsertPolicy(QComboBox::NoInsert);
            }
            if (c->kind == ControlKind::NumberList)
                list->setValidator(new QIntValidator(c->min, c->max, list));
            widget = list;
            break;
        }
        case ControlKind::RadioGroup: {
            auto *box = new QGroupBox(this);
            auto *row = new QHBoxLayout(box);
            auto *group = new QButtonGroup(box);
            for (int i = 0; i < c->items.size(); ++i) {
                auto *button = new QRadioButton(c->items[i], box);
                group->addButton(button, i);
                row->addWidget(button);
            }
            m_radioGroups.insert(name, group);
            widget = box;
            break;
        }
        case ControlKind::SortDirection: {
            widget = new QRadioButton(QStringLiteral("升序"), this);
            auto *descending = new QRadioButton(QStringLiteral("降序"), this);
            descending->setObjectName(QStringLiteral("rb_desc"));
            m_controls.insert(descending->objectName(), descending);
            break;
        }
        case ControlKind::ScreenList: {
            auto *list = new QListWidget(this);
            for (const QString &screen : c->items) {
                auto *item = new QListWidgetItem(screen, list);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
            widget = list;
            break;
        }
        case ControlKind::HotKey:
            widget = new HotKeyEdit(this);
            break;
        }
    }
    widget->setObjectName(name);
    if (c && c->hidden)
        widget->setVisible(false);
    m_controls.insert(name, widget);
    return widget;
}

QWidget *SettingsDialog::control(const QString &name) const
{
    return m_controls.value(name);
}

void SettingsDialog::addRow(QGridLayout *grid, int row, int column, const QString &caption,
                            const QString &name)
{
    grid->addWidget(new QLabel(caption, this), row, column, Qt::AlignRight);
    grid->addWidget(make(name), row, column + 1);
}

QWidget *SettingsDialog::fontButton(const QString &name, const QString &caption,
                                    void (SettingsDialog::*choose)())
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(name);
    m_controls.insert(name, button);
    connect(button, &QPushButton::clicked, this, choose);
    return button;
}

// ---- Tabs ----

QWidget *SettingsDialog::createGeneralTab()
{
    auto *page = new QWidget(this);
    auto *columns = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    left->addWidget(new QLabel(QStringLiteral("滚动显示列表"), this));
    auto *screens = make(QStringLiteral("cl_show"));
    screens->setFixedHeight(110);
    left->addWidget(screens);

    auto *grid = new QGroupBox(QStringLiteral("表格柱状图"), this);
    auto *g = new QGridLayout(grid);
    addRow(g, 0, 0, QStringLiteral("左"), QStringLiteral("grid_left"));
    addRow(g, 0, 2, QStringLiteral("上"), QStringLiteral("grid_top"));
    addRow(g, 1, 0, QStringLiteral("宽"), QStringLiteral("grid_width"));
    addRow(g, 1, 2, QStringLiteral("高"), QStringLiteral("grid_height"));
    left->addWidget(grid);

    auto *logo = new QGroupBox(QStringLiteral("企业logo"), this);
    auto *l = new QGridLayout(logo);
    addRow(l, 0, 0, QStringLiteral("长"), QStringLiteral("logo_width"));
    addRow(l, 0, 2, QStringLiteral("宽"), QStringLiteral("logo_height"));
    addRow(l, 1, 0, QStringLiteral("左"), QStringLiteral("logo_left"));
    addRow(l, 1, 2, QStringLiteral("上"), QStringLiteral("logo_top"));
    left->addWidget(logo);

    auto *monitor = new QGroupBox(QStringLiteral("输出到第二屏"), this);
    auto *m = new QGridLayout(monitor);
    addRow(m, 0, 0, QStringLiteral("热键"), QStringLiteral("hk_switch"));
    addRow(m, 0, 2, QStringLiteral("方案"), QStringLiteral("cbb_SwitchMethod"));
    left->addWidget(monitor);

    auto *background = new QGroupBox(QStringLiteral("背景"), this);
    auto *b = new QGridLayout(background);
    addRow(b, 0, 0, QStringLiteral("颜色风格"), QStringLiteral("ColorStyle"));
    auto *colours = new QHBoxLayout;
    colours->addWidget(new QLabel(QStringLiteral("颜色1"), this));
    colours->addWidget(make(QStringLiteral("panel_color1")));
    colours->addWidget(new QLabel(QStringLiteral("颜色2"), this));
    colours->addWidget(make(QStringLiteral("panel_color2")));
    colours->addStretch();
    b->addLayout(colours, 1, 1);
    addRow(b, 2, 0, QStringLiteral("图片风格"), QStringLiteral("ImageStyle"));
    left->addWidget(background);
    left->addStretch();

    auto *titles = new QGroupBox(QStringLiteral("标题"), this);
    auto *t = new QGridLayout(titles);
    for (int i = 0; i < 3; ++i)
        addRow(t, i, 0, QString::number(i + 1), QStringLiteral("title%1").arg(i + 1));
    addRow(t, 3, 0, QStringLiteral("4"), QStringLiteral("DateTimeformat"));
    right->addWidget(titles);

    auto *marquee = new QGroupBox(QStringLiteral("跑马灯"), this);
    auto *q = new QGridLayout(marquee);
    addRow(q, 0, 0, QStringLiteral("滚动方式"), QStringLiteral("MarqueeMode"));
    addRow(q, 1, 0, QStringLiteral("宽"), QStringLiteral("MarqueeWidth"));
    addRow(q, 1, 2, QStringLiteral("高"), QStringLiteral("MarqueeHeight"));
    addRow(q, 2, 0, QStringLiteral("左"), QStringLiteral("Marquee_Left"));
    addRow(q, 2, 2, QStringLiteral("上"), QStringLiteral("Marquee_Top"));
    addRow(q, 3, 0, QStringLiteral("延时"), QStringLiteral("MarqueeDelay"));
    addRow(q, 3, 2, QStringLiteral("位移"), QStringLiteral("MarqueeStep"));
    q->addWidget(new QLabel(QStringLiteral("内容"), this), 4, 0, Qt::AlignRight);
    q->addWidget(make(QStringLiteral("MarqueeCaption")), 4, 1, 1, 3);
    right->addWidget(marquee);
    right->addStretch();
    return page;
}

QWidget *SettingsDialog::createFieldsTab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *sort = new QHBoxLayout;
    sort->addWidget(new QLabel(QStringLiteral("排序依据"), this));
    auto *sortField = qobject_cast<QComboBox *>(make(QStringLiteral("SortField")));
    sortField->addItems(screens::sortFields());
    sort->addWidget(sortField);
    sort->addWidget(make(QStringLiteral("rb_asec")));
    sort->addWidget(control(QStringLiteral("rb_desc")));
    sort->addStretch();
    layout->addLayout(sort);

    auto *bar = new QHBoxLayout;
    const char *const captions[] = {"编辑", "保存", "取消", "刷新"};
    for (const char *caption : captions) {
        auto *button = new QToolButton(this);
        button->setText(QString::fromUtf8(caption));
        // The buttons take no focus: an open editor keeps it until 保存 or 取消 acts on it.
        button->setFocusPolicy(Qt::NoFocus);
        m_navigator << button;
        bar->addWidget(button);
    }
    bar->addStretch();
    layout->addLayout(bar);

    m_fieldsGrid = new QTableView(this);
    auto *filter = new ShownFieldsFilter(m_fields, this);
    m_fieldsGrid->setModel(filter);
    m_fieldsGrid->verticalHeader()->hide();
    m_fieldsGrid->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                                  QAbstractItemView::DoubleClicked);
    QHeaderView *header = m_fieldsGrid->horizontalHeader();
    header->setDefaultAlignment(Qt::Alignment::fromInt(int(Qt::AlignCenter) | int(Qt::TextWordWrap)));
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setMinimumHeight(2 * fontMetrics().height() + 6);
    const int widths[FieldSetTable::ColumnCount] = {75, 110, 40, 40, 40, 40, 220};
    for (int column = 0; column < FieldSetTable::ColumnCount; ++column)
        m_fieldsGrid->setColumnWidth(column, widths[column]);
    layout->addWidget(m_fieldsGrid, 1);
    connect(&m_fields, &FieldSetTable::writeFailed, this, [this](const QString &text) { m_error(text); });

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
        if (!editor || editor == m_fieldsGrid || !m_fieldsGrid->isAncestorOf(editor))
            return;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(editor, &escape);
    });
    connect(m_navigator[int(NavigatorButton::Refresh)], &QToolButton::clicked, this, [this] {
        QString error;
        if (!m_fields.reload(&error))
            m_error(error);
    });

    auto *onlyShown = qobject_cast<QCheckBox *>(make(QStringLiteral("cb_ShowOnlyshowed")));
    onlyShown->setText(QStringLiteral("仅显示显示字段"));
    connect(onlyShown, &QCheckBox::toggled, filter, &ShownFieldsFilter::setOnlyShown);
    auto *editorOnlyShown = qobject_cast<QCheckBox *>(make(QStringLiteral("cb_EditShowOnlyshowed")));
    editorOnlyShown->setText(QStringLiteral("编辑界面仅显示显示字段"));
    auto *checks = new QHBoxLayout;
    checks->addWidget(onlyShown);
    checks->addWidget(editorOnlyShown);
    checks->addStretch();
    layout->addLayout(checks);
    auto *note =
        new QLabel(QStringLiteral("说明：1.是否显示、显示顺序、显示宽度仅对手机APP有效;2.字典内容用英文,"
                                  "分隔;3.手机端无法显示图片字段，请不要勾选。"),
                   this);
    note->setObjectName(QStringLiteral("Label40"));
    note->setWordWrap(true);
    layout->addWidget(note);
    return page;
}

QWidget *SettingsDialog::createProcessTab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *style = qobject_cast<QGroupBox *>(make(QStringLiteral("gx_bmp_color")));
    style->setTitle(QStringLiteral("效果"));
    layout->addWidget(style);

    auto *rows = new QGridLayout;
    rows->addWidget(new QLabel(QStringLiteral("工序"), this), 0, 0);
    rows->addWidget(new QLabel(QStringLiteral("图片"), this), 0, 1, 1, 2);
    rows->addWidget(new QLabel(QStringLiteral("纯色"), this), 0, 3);
    for (int i = 0; i < ProcessStepCount; ++i) {
        rows->addWidget(new QLabel(QString::number(i + 1), this), i + 1, 0);
        auto *list = qobject_cast<QComboBox *>(make(QStringLiteral("cbb_imgIndex%1").arg(i + 1)));
        rows->addWidget(list, i + 1, 1);
        auto *preview = new QLabel(this);
        preview->setObjectName(QStringLiteral("img%1").arg(i + 1));
        preview->setFixedSize(32, 32);
        m_controls.insert(preview->objectName(), preview);
        m_stepPreviews << preview;
        rows->addWidget(preview, i + 1, 2);
        rows->addWidget(make(QStringLiteral("Color_boolean_%1").arg(i + 1)), i + 1, 3);
        connect(list, &QComboBox::currentTextChanged, this,
                [this, list, preview] { showPictureOf(list, preview); });
    }
    rows->setColumnStretch(4, 1);
    layout->addLayout(rows);
    layout->addStretch();
    return page;
}

QWidget *SettingsDialog::createGridAndChartsTab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);

    auto *grid = new QGroupBox(QStringLiteral("表格"), this);
    auto *g = new QGridLayout(grid);
    addRow(g, 0, 0, QStringLiteral("行高"), QStringLiteral("grid_rowHeight"));
    addRow(g, 0, 2, QStringLiteral("行数"), QStringLiteral("grid_rowCnt"));
    addRow(g, 0, 4, QStringLiteral("标题高"), QStringLiteral("grid_headerHeight"));
    addRow(g, 0, 6, QStringLiteral("刷新间隔"), QStringLiteral("refresh_inteval"));
    addRow(g, 1, 0, QStringLiteral("奇数行底色"), QStringLiteral("EvenColor"));
    addRow(g, 1, 2, QStringLiteral("偶数行底色"), QStringLiteral("OddColor"));
    addRow(g, 1, 4, QStringLiteral("标题底色"), QStringLiteral("GridHeaderColor"));
    auto *pageInfo = qobject_cast<QCheckBox *>(make(QStringLiteral("ShowPageInfo")));
    pageInfo->setText(QStringLiteral("显示分页信息"));
    g->addWidget(pageInfo, 2, 0, 1, 2);
    auto *transparent = qobject_cast<QCheckBox *>(make(QStringLiteral("GridTransparent")));
    transparent->setText(QStringLiteral("背景透明"));
    g->addWidget(transparent, 2, 2, 1, 2);
    auto *fonts = new QHBoxLayout;
    fonts->addWidget(new QLabel(QStringLiteral("字体"), this));
    fonts->addWidget(fontButton(QStringLiteral("btn_header_font"), QStringLiteral("标题"),
                                &SettingsDialog::chooseHeaderFont));
    fonts->addWidget(
        fontButton(QStringLiteral("btn_grid_font"), QStringLiteral("内容"), &SettingsDialog::chooseGridFont));
    g->addLayout(fonts, 2, 4, 1, 4);
    addRow(g, 3, 0, QStringLiteral("是否"), QStringLiteral("Boolean_index"));
    m_yesPreview = new QLabel(this);
    m_yesPreview->setObjectName(QStringLiteral("Img_boolean"));
    m_yesPreview->setFixedSize(32, 32);
    m_controls.insert(m_yesPreview->objectName(), m_yesPreview);
    g->addWidget(m_yesPreview, 3, 2);
    auto *yes = qobject_cast<QComboBox *>(control(QStringLiteral("Boolean_index")));
    connect(yes, &QComboBox::currentIndexChanged, this, [this, yes] { showPictureOf(yes, m_yesPreview); });
    auto *autoHeight = qobject_cast<QCheckBox *>(make(QStringLiteral("cb_AutoHeight")));
    autoHeight->setText(QStringLiteral("自动换行"));
    g->addWidget(autoHeight, 3, 4);
    layout->addWidget(grid);

    auto *condition = new QGroupBox(QStringLiteral("条件字体颜色"), this);
    auto *c = new QGridLayout(condition);
    addRow(c, 0, 0, QStringLiteral("条件字段"), QStringLiteral("ConditionField"));
    auto *conditionField = qobject_cast<QComboBox *>(control(QStringLiteral("ConditionField")));
    conditionField->addItems(screens::conditionFields());
    addRow(c, 0, 2, QStringLiteral("运算符"), QStringLiteral("condition_direction"));
    c->addWidget(new QLabel(QStringLiteral("文本"), this), 1, 1);
    c->addWidget(new QLabel(QStringLiteral("整数"), this), 1, 2);
    c->addWidget(new QLabel(QStringLiteral("颜色"), this), 1, 3);
    for (int i = 0; i < 4; ++i) {
        c->addWidget(new QLabel(QString::number(i + 1), this), i + 2, 0, Qt::AlignRight);
        c->addWidget(make(QStringLiteral("con%1_s").arg(i + 1)), i + 2, 1);
        c->addWidget(make(QStringLiteral("con%1_i").arg(i + 1)), i + 2, 2);
        c->addWidget(make(QStringLiteral("color%1").arg(i + 1)), i + 2, 3);
    }
    connect(conditionField, &QComboBox::currentIndexChanged, this, &SettingsDialog::applyConditionRule);
    layout->addWidget(condition);

    auto *chart = new QGroupBox(QStringLiteral("柱状图"), this);
    auto *h = new QHBoxLayout(chart);
    h->addWidget(new QLabel(QStringLiteral("字体"), this));
    h->addWidget(fontButton(QStringLiteral("btn_font_title"), QStringLiteral("标题"),
                            &SettingsDialog::chooseChartTitleFont));
    const std::pair<const char *, const char *> checks[] = {
        {"View3D", "3D"}, {"View3DWalls", "壁板"}, {"BarPen", "边框线"}};
    for (const auto &[name, caption] : checks) {
        auto *check = qobject_cast<QCheckBox *>(make(QString::fromUtf8(name)));
        check->setText(QString::fromUtf8(caption));
        h->addWidget(check);
    }
    h->addStretch();
    layout->addWidget(chart);

    // The chart gradient group is never shown; its values go back to the file as loaded.
    auto *gradient = new QGroupBox(QStringLiteral("背景渐变色"), this);
    auto *d = new QGridLayout(gradient);
    addRow(d, 0, 0, QStringLiteral("方向"), QStringLiteral("cbb_direction"));
    addRow(d, 0, 2, QStringLiteral("开始"), QStringLiteral("pnl_StartColor"));
    addRow(d, 0, 4, QStringLiteral("结束"), QStringLiteral("pnl_EndColor"));
    gradient->setVisible(false);
    layout->addWidget(gradient);
    layout->addStretch();
    return page;
}

QWidget *SettingsDialog::createTotalsTab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *icons = new QGroupBox(QStringLiteral("图标数值"), this);
    auto *i = new QGridLayout(icons);
    addRow(i, 0, 0, QStringLiteral("图标高"), QStringLiteral("png_h"));
    addRow(i, 0, 2, QStringLiteral("图标宽"), QStringLiteral("png_w"));
    addRow(i, 1, 0, QStringLiteral("数值高"), QStringLiteral("num_h"));
    addRow(i, 1, 2, QStringLiteral("数值宽"), QStringLiteral("num_w"));
    addRow(i, 2, 0, QStringLiteral("上图标上边距"), QStringLiteral("png1Top"));
    addRow(i, 2, 2, QStringLiteral("下图标上边距"), QStringLiteral("png3top"));
    layout->addWidget(icons);

    const struct
    {
        const char *title;
        const char *prefix;
        const char *captions[3];
    } gauges[] = {{"环形进度条-进度", "Circle1Color", {"完成色", "未完成色", "中间部分色"}},
                  {"环形进度条-质量", "Circle2Color", {"合格色", "不合格色", "中间部分色"}}};
    for (const auto &gauge : gauges) {
        auto *box = new QGroupBox(QString::fromUtf8(gauge.title), this);
        auto *g = new QGridLayout(box);
        for (int n = 0; n < 3; ++n)
            addRow(g, 0, n * 2, QString::fromUtf8(gauge.captions[n]),
                   QString::fromUtf8(gauge.prefix) + QString::number(n + 1));
        g->setColumnStretch(6, 1);
        layout->addWidget(box);
    }
    layout->addStretch();
    return page;
}

// ---- Values ----

void SettingsDialog::load()
{
    m_loaded = loadSettingValues(m_ini);
    m_loading = true;
    for (const SettingControl &c : settingControls())
        setValue(c, m_loaded.value(c.name));
    m_loading = false;
}

void SettingsDialog::setValue(const SettingControl &c, const QVariant &value)
{
    QWidget *widget = control(c.name);
    switch (c.kind) {
    case ControlKind::Number:
        qobject_cast<QSpinBox *>(widget)->setValue(value.toInt());
        break;
    case ControlKind::Colour:
        qobject_cast<ColourEdit *>(widget)->setValue(value.toInt());
        break;
    case ControlKind::Text:
        qobject_cast<QLineEdit *>(widget)->setText(value.toString());
        break;
    case ControlKind::Check:
        qobject_cast<QCheckBox *>(widget)->setChecked(value.toBool());
        break;
    case ControlKind::List: {
        auto *list = qobject_cast<QComboBox *>(widget);
        const int index = value.toInt();
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
        break;
    }
    case ControlKind::NumberList:
        qobject_cast<QComboBox *>(widget)->setCurrentText(QString::number(value.toInt()));
        break;
    case ControlKind::TextList:
        qobject_cast<QComboBox *>(widget)->setCurrentText(value.toString());
        break;
    case ControlKind::RadioGroup:
        if (QAbstractButton *button = m_radioGroups.value(c.name)->button(value.toInt()))
            button->setChecked(true);
        break;
    case ControlKind::SortDirection:
        qobject_cast<QRadioButton *>(value.toBool() ? widget : control(QStringLiteral("rb_desc")))
            ->setChecked(true);
        break;
    case ControlKind::ScreenList: {
        auto *list = qobject_cast<QListWidget *>(widget);
        const QList<bool> ticks = screenTicks(value.toString());
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(ticks.value(i) ? Qt::Checked : Qt::Unchecked);
        break;
    }
    case ControlKind::HotKey:
        qobject_cast<HotKeyEdit *>(widget)->setShortcutText(value.toString());
        break;
    }
}

// An invalid value: the control shows nothing that could be stored (no list item selected, a number list
// holding no number of its range); the loaded value then goes back to the file.
QVariant SettingsDialog::value(const SettingControl &c) const
{
    QWidget *widget = control(c.name);
    switch (c.kind) {
    case ControlKind::Number:
        return qobject_cast<QSpinBox *>(widget)->value();
    case ControlKind::Colour:
        return qobject_cast<ColourEdit *>(widget)->value();
    case ControlKind::Text:
        return qobject_cast<QLineEdit *>(widget)->text();
    case ControlKind::Check:
        return qobject_cast<QCheckBox *>(widget)->isChecked();
    case ControlKind::List: {
        const int index = qobject_cast<QComboBox *>(widget)->currentIndex();
        return index >= 0 ? QVariant(index) : QVariant();
    }
    case ControlKind::NumberList: {
        bool ok = false;
        const int number = qobject_cast<QComboBox *>(widget)->currentText().toInt(&ok);
        return ok && number >= c.min && number <= c.max ? QVariant(number) : QVariant();
    }
    case ControlKind::TextList:
        return qobject_cast<QComboBox *>(widget)->currentText();
    case ControlKind::RadioGroup: {
        const int id = m_radioGroups.value(c.name)->checkedId();
        return id >= 0 ? QVariant(id) : QVariant();
    }
    case ControlKind::SortDirection:
        return qobject_cast<QRadioButton *>(widget)->isChecked();
    case ControlKind::ScreenList: {
        auto *list = qobject_cast<QListWidget *>(widget);
        QList<bool> ticks;
        for (int i = 0; i < list->count(); ++i)
            ticks << (list->item(i)->checkState() == Qt::Checked);
        return screenMask(ticks);
    }
    case ControlKind::HotKey:
        return qobject_cast<HotKeyEdit *>(widget)->shortcutText();
    }
    return {};
}

SettingValues SettingsDialog::values() const
{
    SettingValues values = m_loaded;
    for (const SettingControl &c : settingControls())
        if (const QVariant v = value(c); v.isValid())
            values[c.name] = v;
    return values;
}

void SettingsDialog::accept()
{
    try {
        saveSettingValues(m_ini, values());
    } catch (const settings::IniWriteError &e) {
        m_error(QStringLiteral("设置未保存：%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    QDialog::accept();
}

// ---- Fields tab ----

bool SettingsDialog::fieldsTabShown() const
{
    return m_pages->isTabVisible(m_pages->indexOf(m_fieldsTab));
}

void SettingsDialog::loadFields()
{
    m_fieldsLoaded = true;
    if (m_userName != QStringLiteral("admin"))
        return;
    QString error;
    if (!m_fields.reload(&error)) {
        m_error(error);
        return;
    }
    static_cast<ShownFieldsFilter *>(m_fieldsGrid->model())
        ->setOnlyShown(qobject_cast<QCheckBox *>(control(QStringLiteral("cb_ShowOnlyshowed")))->isChecked());
    m_pages->setTabVisible(m_pages->indexOf(m_fieldsTab), true);
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_fieldsLoaded)
        loadFields();
}

// ---- Live preview and rules ----

void SettingsDialog::connectPreviews()
{
    for (const SettingControl &c : settingControls()) {
        QWidget *widget = control(c.name);
        if (c.kind == ControlKind::Number)
            connect(qobject_cast<QSpinBox *>(widget), &QSpinBox::valueChanged, this,
                    [this, name = c.name](int v) { previewNumber(name, v); });
        else if (c.kind == ControlKind::Colour)
            connect(qobject_cast<ColourEdit *>(widget), &ColourEdit::valueChanged, this,
                    [this, name = c.name](qint32 v) { previewColour(name, v); });
        else if (c.kind == ControlKind::Text)
            connect(qobject_cast<QLineEdit *>(widget), &QLineEdit::textChanged, this,
                    [this, name = c.name](const QString &text) { previewText(name, text); });
        if (c.rebuildsBackground)
            connectRebuild(c);
    }
    auto *screens = qobject_cast<QListWidget *>(control(QStringLiteral("cl_show")));
    connect(screens, &QListWidget::itemChanged, this, &SettingsDialog::keepGridScreenTicked);
}

void SettingsDialog::connectRebuild(const SettingControl &c)
{
    const auto set = [this] {
        if (!m_loading)
            m_rebuild = true;
    };
    QWidget *widget = control(c.name);
    if (c.kind == ControlKind::Number)
        connect(qobject_cast<QSpinBox *>(widget), &QSpinBox::valueChanged, this, set);
    else if (c.kind == ControlKind::Colour)
        connect(qobject_cast<ColourEdit *>(widget), &ColourEdit::valueChanged, this, set);
    else if (c.kind == ControlKind::List)
        connect(qobject_cast<QComboBox *>(widget), &QComboBox::activated, this,
                set); // the user's choice only
}

void SettingsDialog::previewNumber(const QString &name, int value)
{
    screens::BoardScreens &screens = m_board.screens();
    QLabel &logo = m_board.logo();
    if (name == QStringLiteral("grid_left")) {
        screens.move(value, screens.y());
    } else if (name == QStringLiteral("grid_top")) {
        screens.move(screens.x(), value);
    } else if (name == QStringLiteral("grid_width")) {
        if (previewsGridSide(value, m_board.width()))
            screens.resize(value, screens.height());
    } else if (name == QStringLiteral("grid_height")) {
        if (previewsGridSide(value, m_board.height()))
            screens.resize(screens.width(), value);
    } else if (name == QStringLiteral("grid_rowHeight") || name == QStringLiteral("grid_headerHeight")) {
        screens::GridLook look = screens.grid().look();
        (name == QStringLiteral("grid_rowHeight") ? look.rowHeight : look.headerHeight) = value;
        screens.grid().setLook(look);
    } else if (name == QStringLiteral("logo_width")) {
        logo.resize(value, logo.height());
    } else if (name == QStringLiteral("logo_height")) {
        logo.resize(logo.width(), value);
    } else if (name == QStringLiteral("logo_left")) {
        logo.move(value, logo.y());
    } else if (name == QStringLiteral("logo_top")) {
        logo.move(logo.x(), value);
    } else if (name == QStringLiteral("Marquee_Left")) {
        m_board.marquee().move(value, m_board.marquee().y());
    } else if (name == QStringLiteral("Marquee_Top")) {
        m_board.marquee().move(m_board.marquee().x(), value);
    }
}

void SettingsDialog::previewText(const QString &name, const QString &text)
{
    for (int i = 1; i <= 3; ++i)
        if (name == QStringLiteral("title%1").arg(i))
            m_board.title(i).setText(text);
}

void SettingsDialog::previewColour(const QString &name, qint32 value)
{
    const bool start = name == QStringLiteral("panel_color1");
    if (!start && name != QStringLiteral("panel_color2"))
        return;
    paint::BackgroundLook look = m_board.backgroundLook();
    (start ? look.start : look.end) = paint::boardColor(value);
    m_board.setBackground(look);
}

void SettingsDialog::showPicture(QLabel *preview, int index)
{
    const QList<QImage> &pictures = screens::stepImages();
    if (index >= 0 && index < pictures.size())
        preview->setPixmap(QPixmap::fromImage(pictures[index]));
    else
        preview->clear();
}

// A list text that is no picture number leaves the preview as it was.
void SettingsDialog::showPictureOf(QComboBox *list, QLabel *preview)
{
    bool ok = false;
    const int index = list->currentText().toInt(&ok);
    if (ok)
        showPicture(preview, index);
}

void SettingsDialog::applyConditionRule()
{
    const bool texts =
        qobject_cast<QComboBox *>(control(QStringLiteral("ConditionField")))->currentIndex() > 5;
    for (int i = 1; i <= 4; ++i) {
        control(QStringLiteral("con%1_s").arg(i))->setEnabled(texts);
        control(QStringLiteral("con%1_i").arg(i))->setEnabled(!texts);
    }
}

void SettingsDialog::keepGridScreenTicked()
{
    auto *list = qobject_cast<QListWidget *>(control(QStringLiteral("cl_show")));
    if (list->count() > 0 && list->item(0)->checkState() != Qt::Checked)
        list->item(0)->setCheckState(Qt::Checked);
}

// ---- Font buttons: each font is stored at once, whatever the dialog's end ----

void SettingsDialog::chooseGridFont()
{
    const std::optional<StoredFont> chosen = chooseFont(readPrefixedFont(m_ini, u"Grid", u"ShowGrid"), this);
    if (!chosen)
        return;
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
