#pragma once
// The columns of the order editor: one per field of the orders, in field order, then arranged by the
// field settings (FieldSet) and given their dictionaries.

#include "board_core/editor_rights.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qlkb::board {

// The field that holds an order's picture (JPEG bytes), shown stretched over its cell.
inline constexpr char16_t kPictureField[] = u"图片字段";
// The field that marks an order finished; the editor greys such rows.
inline constexpr char16_t kDoneField[] = u"工序9";

struct EditorColumn
{
    QString field;
    QString caption;
    int width = -1; // pixels; -1: fitted to the content
    bool visible = true;
    bool editable = false;
    bool markedHeader = false; // an editable field of a user with a field list
    bool picture = false;
    bool hasDictionary = false;
    QStringList dictionary; // the choices offered; other text can still be typed

    bool operator==(const EditorColumn &) const = default;
};

// One row of "select field_name,DispName,width,IFDisp,show_order from fieldset order by show_order desc".
struct FieldSetting
{
    QString fieldName;
    QString caption;
    int width = 0;
    bool shown = true;
    int showOrder = 0;
};

QString fieldSettingsStatement();
QString dictionaryStatement(); // "select Field_Name,dic from FieldSet where Enable_dic"

// A column per field, in field order, with the user's rights; the key column hidden.
QList<EditorColumn> editorColumns(const QStringList &fields, const EditorRights &rights);

// Applies the settings rows in the order given (descending show_order). A row applies to the first column
// whose field equals its field name, or whose field followed by "_" does. With `captionsOnly` it sets the
// caption and the width alone. Otherwise a row whose field is not shown hides its column, unless the column
// is the board's condition field; any other row captions, sizes and shows the column and moves it to the
// position show_order among the columns as they stand then (kept within the columns). The key column stays
// hidden whatever the settings say.
void applyFieldSettings(QList<EditorColumn> &columns, const QList<FieldSetting> &settings, bool captionsOnly,
                        const QString &conditionField);

// Gives each column whose field has a row of "select Field_Name,dic from FieldSet where Enable_dic" the
// items of its dictionary. Rows are (field name, dic text).
void applyDictionaries(QList<EditorColumn> &columns, const QList<std::pair<QString, QString>> &dictionaries);

// Index of the column bound to 工序9, or -1.
int doneColumn(const QList<EditorColumn> &columns);

} // namespace qlkb::board
