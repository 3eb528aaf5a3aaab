/*
 * Gives every stored setting an editing widget, chosen by control kind in create, together with
 * one interface for moving values between a QVariant and that widget. Each editor emits changed
 * for any change, including those made by setValue, and edited for edits. Both come from the same
 * widget signal, except in the selection-only list, where edited comes from user choices alone,
 * and in the hot-key editor, which emits neither. When a widget holds no usable value, value()
 * returns an invalid QVariant. The widget belongs to its Qt parent; the editor keeps a plain
 * pointer to it.
 */
#include "board_ui/setting_editor.h"

#include "board_core/settings_controls.h"
#include "board_ui/colour_edit.h"
#include "board_ui/hot_key_edit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

namespace qlkb::board {

SettingEditor::SettingEditor(const SettingControl &control, QWidget *widget)
    : m_control(control), m_widget(widget)
{
    // The widget is named after the control so it can be found by name. Hidden controls are still
    // created and still hold a value.
    widget->setObjectName(control.name);
    if (control.hidden)
        widget->setVisible(false);
}

// Most editors have no item list and ignore this; only ListEditor replaces it.
void SettingEditor::setItems(const QStringList &) {}

namespace {

class NumberEditor : public SettingEditor
{
public:
    // The public constructor creates the widget; the private one receives it with its own type, so
    // the base and m_spin point at the same widget.
    NumberEditor(const SettingControl &c, QWidget *parent) : NumberEditor(c, new QSpinBox(parent)) {}
    void setValue(const QVariant &value) override { m_spin->setValue(value.toInt()); }
    QVariant value() const override { return m_spin->value(); }

private:
    NumberEditor(const SettingControl &c, QSpinBox *spin) : SettingEditor(c, spin), m_spin(spin)
    {
        spin->setRange(c.min, c.max);
        // Typed text outside min..max snaps to the nearest bound when editing ends.
        spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        spin->setMinimumWidth(60);
        spin->setGroupSeparatorShown(c.display == NumberDisplay::Grouped);
        // QSpinBox shows the special text at its minimum, so requiring min 0 makes the blank stand
        // for zero alone.
        if (c.display == NumberDisplay::BlankZero && c.min == 0)
            spin->setSpecialValueText(QStringLiteral(" "));
        // Because both signals come from valueChanged, a programmatic setValue also emits edited.
        connect(spin, &QSpinBox::valueChanged, this, &SettingEditor::changed);
        connect(spin, &QSpinBox::valueChanged, this, &SettingEditor::edited);
    }
    QSpinBox *m_spin;
};

class ColourEditor : public SettingEditor
{
public:
    ColourEditor(const SettingControl &c, QWidget *parent) : ColourEditor(c, new ColourEdit(parent)) {}
    void setValue(const QVariant &value) override { m_edit->setValue(value.toInt()); }
    QVariant value() const override { return m_edit->value(); }

private:
    ColourEditor(const SettingControl &c, ColourEdit *edit) : SettingEditor(c, edit), m_edit(edit)
    {
        connect(edit, &ColourEdit::valueChanged, this, &SettingEditor::changed);
        connect(edit, &ColourEdit::valueChanged, this, &SettingEditor::edited);
    }
    ColourEdit *m_edit;
};

class TextEditor : public SettingEditor
{
public:
    TextEditor(const SettingControl &c, QWidget *parent) : TextEditor(c, new QLineEdit(parent)) {}
    void setValue(const QVariant &value) override { m_edit->setText(value.toString()); }
    QVariant value() const override { return m_edit->text(); }

private:
    TextEditor(const SettingControl &c, QLineEdit *edit) : SettingEditor(c, edit), m_edit(edit)
    {
        connect(edit, &QLineEdit::textChanged, this, &SettingEditor::changed);
        connect(edit, &QLineEdit::textChanged, this, &SettingEditor::edited);
    }
    QLineEdit *m_edit;
};

class CheckEditor : public SettingEditor
{
public:
    // The check box shows the control's caption itself.
    CheckEditor(const SettingControl &c, QWidget *parent) : CheckEditor(c, new QCheckBox(c.caption, parent))
    {
    }
    void setValue(const QVariant &value) override { m_check->setChecked(value.toBool()); }
    QVariant value() const override { return m_check->isChecked(); }

private:
    CheckEditor(const SettingControl &c, QCheckBox *check) : SettingEditor(c, check), m_check(check)
    {
        connect(check, &QCheckBox::toggled, this, &SettingEditor::changed);
        connect(check, &QCheckBox::toggled, this, &SettingEditor::edited);
    }
    QCheckBox *m_check;
};

// Selection-only lists, editable lists of picture numbers and editable lists of texts.
class ListEditor : public SettingEditor
{
public:
    ListEditor(const SettingControl &c, QWidget *parent) : ListEditor(c, new QComboBox(parent)) {}

    void setValue(const QVariant &value) override
    {
        // NumberList and TextList set the edit text. A plain List selects by index, and an index
        // outside the items clears the selection; for example, 7 with 5 items gives -1.
        switch (control().kind) {
        case ControlKind::NumberList:
            m_list->setCurrentText(QString::number(value.toInt()));
            break;
        case ControlKind::TextList:
            m_list->setCurrentText(value.toString());
            break;
        default: {
            const int index = value.toInt();
            m_list->setCurrentIndex(index >= 0 && index < m_list->count() ? index : -1);
            break;
        }
        }
    }
    QVariant value() const override
    {
        switch (control().kind) {
        case ControlKind::NumberList: {
            bool ok = false;
            const int number = m_list->currentText().toInt(&ok);
            // Text that is not a number, or a number outside min..max, gives an invalid value.
            // With max 100, both "abc" and 999 are rejected.
            return ok && number >= control().min && number <= control().max ? QVariant(number) : QVariant();
        }
        case ControlKind::TextList:
            return m_list->currentText();
        default: {
            const int index = m_list->currentIndex();
            // No selection (-1) gives an invalid value.
            return index >= 0 ? QVariant(index) : QVariant();
        }
        }
    }
    void setItems(const QStringList &items) override
    {
        // Replacing the items drops the current selection, so items must be set before the stored
        // value is loaded.
        m_list->clear();
        m_list->addItems(items);
    }

private:
    ListEditor(const SettingControl &c, QComboBox *list) : SettingEditor(c, list), m_list(list)
    {
        list->addItems(c.items);
        if (c.kind == ControlKind::List) {
            connect(list, &QComboBox::currentIndexChanged, this, &SettingEditor::changed);
            // activated fires only on user interaction, so loading a value into a plain list emits
            // changed but not edited.
            connect(list, &QComboBox::activated, this, &SettingEditor::edited); // the user's choice only
            return;
        }
        list->setEditable(true);
        // Typed text never becomes a new item.
        list->setInsertPolicy(QComboBox::NoInsert);
        if (c.kind == ControlKind::NumberList)
            list->setValidator(new QIntValidator(c.min, c.max, list));
        connect(list, &QComboBox::currentTextChanged, this, &SettingEditor::changed);
        connect(list, &QComboBox::currentTextChanged, this, &SettingEditor::edited);
    }
    QComboBox *m_list;
};

class RadioGroupEditor : public SettingEditor
{
public:
    RadioGroupEditor(const SettingControl &c, QWidget *parent)
        : RadioGroupEditor(c, new QGroupBox(c.caption, parent))
    {
    }
    void setValue(const QVariant &value) override
    {
        // Button ids are item indexes. An id without a button leaves the current choice, so this
        // setter never unchecks everything.
        if (QAbstractButton *button = m_group->button(value.toInt()))
            button->setChecked(true);
    }
    QVariant value() const override
    {
        const int id = m_group->checkedId();
        // With no button checked, the id is -1 and the value is invalid.
        return id >= 0 ? QVariant(id) : QVariant();
    }

private:
    RadioGroupEditor(const SettingControl &c, QGroupBox *box)
        : SettingEditor(c, box), m_group(new QButtonGroup(box))
    {
        auto *row = new QHBoxLayout(box);
        for (int i = 0; i < c.items.size(); ++i) {
            auto *button = new QRadioButton(c.items[i], box);
            m_group->addButton(button, i);
            row->addWidget(button);
        }
        // idToggled fires for the button being unchecked as well as the one being checked, so one
        // switch can emit changed twice.
        connect(m_group, &QButtonGroup::idToggled, this, &SettingEditor::changed);
        connect(m_group, &QButtonGroup::idToggled, this, &SettingEditor::edited);
    }
    QButtonGroup *m_group;
};

// 升序 (named as the control) and 降序 ("rb_desc") side by side.
class SortDirectionEditor : public SettingEditor
{
public:
    SortDirectionEditor(const SettingControl &c, QWidget *parent)
        : SettingEditor(c, new QWidget(parent)),
          m_ascending(new QRadioButton(QStringLiteral("升序"), &widget())),
          m_descending(new QRadioButton(QStringLiteral("降序"), &widget()))
    {
        // The pair is laid out as one; the buttons carry the names the board has always given them.
        widget().setObjectName(QString());
        // The control's name sits on the ascending button, so a lookup by control name finds the
        // button and not the container.
        m_ascending->setObjectName(c.name);
        m_descending->setObjectName(QStringLiteral("rb_desc"));
        auto *row = new QHBoxLayout(&widget());
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(m_ascending);
        row->addWidget(m_descending);
        connect(m_ascending, &QRadioButton::toggled, this, &SettingEditor::changed);
        // Only the ascending button is connected. Since the two buttons share a parent and are
        // auto-exclusive, it toggles on every switch.
        connect(m_ascending, &QRadioButton::toggled, this, &SettingEditor::edited);
    }
    void setValue(const QVariant &value) override
    {
        (value.toBool() ? m_ascending : m_descending)->setChecked(true);
    }
    // The stored value is true for ascending.
    QVariant value() const override { return m_ascending->isChecked(); }

private:
    QRadioButton *m_ascending;
    QRadioButton *m_descending;
};

// The screens of the rotation; the first, the order grid, stays ticked whatever the user does.
class ScreenListEditor : public SettingEditor
{
public:
    ScreenListEditor(const SettingControl &c, QWidget *parent) : ScreenListEditor(c, new QListWidget(parent))
    {
    }
    void setValue(const QVariant &value) override
    {
        // screenTicks decodes the text into ticks; items past the end of the list get false from
        // QList::value.
        const QList<bool> ticks = screenTicks(value.toString());
        for (int i = 0; i < m_list->count(); ++i)
            m_list->item(i)->setCheckState(ticks.value(i) ? Qt::Checked : Qt::Unchecked);
    }
    QVariant value() const override
    {
        QList<bool> ticks;
        for (int i = 0; i < m_list->count(); ++i)
            ticks << (m_list->item(i)->checkState() == Qt::Checked);
        // screenMask encodes the ticks back into the stored form.
        return screenMask(ticks);
    }

private:
    ScreenListEditor(const SettingControl &c, QListWidget *list) : SettingEditor(c, list), m_list(list)
    {
        for (const QString &screen : c.items) {
            auto *item = new QListWidgetItem(screen, list);
            // Items can be ticked but not selected.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        list->setFixedHeight(110);
        // Setting the first item's check state inside this handler fires itemChanged again. On
        // that second pass the item is already checked, so the recursion stops, but changed and
        // edited are emitted twice.
        connect(list, &QListWidget::itemChanged, this, [this] {
            if (m_list->count() > 0 && m_list->item(0)->checkState() != Qt::Checked)
                m_list->item(0)->setCheckState(Qt::Checked);
            emit changed();
            emit edited();
        });
    }
    QListWidget *m_list;
};

class HotKeyEditor : public SettingEditor
{
public:
    HotKeyEditor(const SettingControl &c, QWidget *parent) : HotKeyEditor(c, new HotKeyEdit(parent)) {}
    void setValue(const QVariant &value) override { m_edit->setShortcutText(value.toString()); }
    QVariant value() const override { return m_edit->shortcutText(); }

private:
    // No signal is connected, so this editor never emits changed or edited; its value is read only
    // when settings are saved.
    HotKeyEditor(const SettingControl &c, HotKeyEdit *edit) : SettingEditor(c, edit), m_edit(edit) {}
    HotKeyEdit *m_edit;
};

} // namespace

// One editor class per control kind; the three list kinds share ListEditor. A kind outside the
// switch gives nullptr.
std::unique_ptr<SettingEditor> SettingEditor::create(const SettingControl &c, QWidget *parent)
{
    switch (c.kind) {
    case ControlKind::Number:
        return std::make_unique<NumberEditor>(c, parent);
    case ControlKind::Colour:
        return std::make_unique<ColourEditor>(c, parent);
    case ControlKind::Text:
        return std::make_unique<TextEditor>(c, parent);
    case ControlKind::Check:
        return std::make_unique<CheckEditor>(c, parent);
    case ControlKind::List:
    case ControlKind::NumberList:
    case ControlKind::TextList:
        return std::make_unique<ListEditor>(c, parent);
    case ControlKind::RadioGroup:
        return std::make_unique<RadioGroupEditor>(c, parent);
    case ControlKind::SortDirection:
        return std::make_unique<SortDirectionEditor>(c, parent);
    case ControlKind::ScreenList:
        return std::make_unique<ScreenListEditor>(c, parent);
    case ControlKind::HotKey:
        return std::make_unique<HotKeyEditor>(c, parent);
    }
    return nullptr;
}

} // namespace qlkb::board
