/*
 * Builds the editor's columns from the table's fields, with their edit rights. It then reshapes
 * them from the FieldSet rows: captions, widths, visibility and order. Fields that have a
 * dictionary get its items from dictionaryItems.
 */
#include "board_core/editor_columns.h"

#include "board_core/dictionary_items.h"

#include <algorithm>

namespace qlkb::board {

QString fieldSettingsStatement()
{
    return QStringLiteral(
        "select field_name,DispName,width,IFDisp,show_order from fieldset order by show_order desc");
}

QString dictionaryStatement()
{
    return QStringLiteral("select Field_Name,dic from FieldSet where Enable_dic");
}

QList<EditorColumn> editorColumns(const QStringList &fields, const EditorRights &rights)
{
    QList<EditorColumn> columns;
    for (const QString &field : fields) {
        EditorColumn column;
        column.field = field;
        column.caption = field;
        // The order key column starts hidden, and applyFieldSettings keeps it hidden.
        column.visible = field != kOrderKeyField;
        column.editable = rights.canEdit(field);
        column.markedHeader = rights.marksEditableHeader(field);
        column.picture = field == kPictureField;
        columns << column;
    }
    return columns;
}

void applyFieldSettings(QList<EditorColumn> &columns, const QList<FieldSetting> &settings, bool captionsOnly,
                        const QString &conditionField)
{
    for (const FieldSetting &setting : settings) {
        const auto found = std::find_if(columns.begin(), columns.end(), [&](const EditorColumn &c) {
            // A setting matches a column by its exact name or by its name plus "_", so the setting
            // "Qty_" matches the column "Qty". The comparison is case-sensitive, and the first
            // match wins.
            return c.field == setting.fieldName || c.field + u'_' == setting.fieldName;
        });
        if (found == columns.end())
            continue;
        EditorColumn &column = *found;
        const bool key = column.field == kOrderKeyField;
        // With captionsOnly set, only the caption and width change, and visibility and order stay
        // as they are.
        if (captionsOnly) {
            column.caption = setting.caption;
            column.width = setting.width;
            continue;
        }
        // A setting that is not shown hides its column. The condition field is the exception: it
        // is kept and placed like a shown column.
        if (!setting.shown && column.field != conditionField) {
            column.visible = false;
            continue;
        }
        column.caption = setting.caption;
        column.visible = !key;
        column.width = setting.width;
        const qsizetype from = found - columns.begin();
        // showOrder is clamped to a valid index, so 9 in a list of 4 columns goes to index 3 and a
        // negative value goes to 0. Each move acts on the order that earlier moves left.
        const qsizetype to = std::clamp<qsizetype>(setting.showOrder, 0, columns.size() - 1);
        columns.move(from, to);
    }
}

void applyDictionaries(QList<EditorColumn> &columns, const QList<std::pair<QString, QString>> &dictionaries)
{
    for (EditorColumn &column : columns) {
        for (const auto &[field, dic] : dictionaries) {
            // A column takes the first dictionary row that names its field. A column with no row
            // keeps its defaults.
            if (field == column.field) {
                column.hasDictionary = true;
                column.dictionary = dictionaryItems(dic);
                break;
            }
        }
    }
}

int doneColumn(const QList<EditorColumn> &columns)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].field == kDoneField)
            return i;
    // Gives -1 when no column holds the done field.
    return -1;
}

} // namespace qlkb::board
