/*
 * Checks EditorRights, which decides from a user name and an encoded field list what that user may
 * edit, delete and open. It also checks the editor's column model: editorColumns gives one column
 * per field from those rights, then applyFieldSettings reorders, hides and captions the columns in
 * place from server rows, and applyDictionaries attaches choice lists to them.
 */
#include "board_core/editor_columns.h"
#include "board_core/editor_rights.h"
#include "board_core/identity_codec.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qlkb::board;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Only the exact name admin is the administrator. Any other user edits just the fields whose names
// the check-list text lists in full, and the id key stays read-only for everyone.
TEST(EditorRights, FieldListGivesExactlyItsFields)
{
    const QString someFields = encodeFieldList({u("工序1"), u("客户")});
    const struct
    {
        const char *who;
        QString user;
        QString fieldList;
        const char *field;
        bool editable;
    } cases[] = {
        {"administrator edits any field", u("admin"), {}, "工序10", true},
        {"administrator never edits the key", u("admin"), {}, "id", false},
        {"listed field", u("张三"), someFields, "工序1", true},
        {"a longer name that starts with a listed one", u("张三"), someFields, "工序10", false},
        {"a name inside a listed one", u("张三"), someFields, "工序", false},
        {"unlisted field", u("张三"), someFields, "订单编号", false},
        {"the list's own text is no field", u("张三"), someFields, "4:客户", false},
        {"empty list", u("李四"), {}, "客户", false},
        {"the administrator's name in capitals is an ordinary user", u("Admin"), {}, "客户", false},
        {"a list that is no check-list text gives nothing", u("王五"), u("客户"), "客户", false},
    };
    for (const auto &c : cases) {
        const EditorRights rights(c.user, c.fieldList);
        EXPECT_EQ(rights.canEdit(u(c.field)), c.editable) << c.who;
        // Deleting and the command menu follow the administrator alone, whatever the field list
        // holds.
        EXPECT_EQ(rights.canDelete(), c.user == u("admin")) << c.who;
        EXPECT_EQ(rights.hasCommandMenu(), c.user == u("admin")) << c.who;
        // A header is marked only for a user whose edit right comes from the list, so the
        // administrator's columns stay unmarked.
        EXPECT_EQ(rights.marksEditableHeader(u(c.field)), c.editable && c.user != u("admin")) << c.who;
    }
    // A default-built EditorRights has no user and no list, so it grants nothing.
    const EditorRights nobody;
    EXPECT_FALSE(nobody.canEdit(u("客户")));
    EXPECT_FALSE(nobody.hasCommandMenu());
}

TEST(EditorColumns, OneColumnPerFieldKeyHiddenPictureMarked)
{
    const QList<EditorColumn> columns = editorColumns({u("id"), u("客户"), u("图片字段"), u("工序9")},
                                                      EditorRights(u("张三"), encodeFieldList({u("客户")})));
    ASSERT_EQ(columns.size(), 4);
    EXPECT_FALSE(columns[0].visible);
    EXPECT_TRUE(columns[1].visible && columns[1].editable && columns[1].markedHeader);
    EXPECT_TRUE(columns[2].picture);
    EXPECT_FALSE(columns[3].editable);
    // doneColumn gives the index of the 工序9 column here, and -1 when the only such column is 工序1.
    EXPECT_EQ(doneColumn(columns), 3);
    EXPECT_EQ(doneColumn(editorColumns({u("id"), u("工序1")}, {})), -1);
}

// Renders columns in their current order with a trailing minus on each hidden one, so a whole
// layout compares as one list.
QStringList order(const QList<EditorColumn> &columns)
{
    QStringList fields;
    for (const EditorColumn &c : columns)
        fields << c.field + (c.visible ? "" : "-");
    return fields;
}

TEST(EditorColumns, FieldSettingsMoveInDescendingShowOrder)
{
    const QStringList fields{u("id"), u("a"), u("b"), u("c"), u("d")};
    // Rows as the server gives them: descending show_order. Each move happens among the columns as they
    // stand then.
    const QList<FieldSetting> settings{
        {u("a"), u("甲"), 80, true, 4},  {u("d_"), u("丁"), 50, true, 3}, // a row for d_ applies to d
        {u("b"), u("乙"), 60, false, 2}, {u("c"), u("丙"), 70, true, 1},
        {u("x"), u("无"), 10, true, 0},  {u("id"), u("编号"), 40, true, 0}, // id stays hidden
    };
    QList<EditorColumn> columns = editorColumns(fields, EditorRights(u("admin"), {}));
    // Traced: a moves to index 4, giving id,b,c,d,a. The d_ row finds d already at 3. b moves to
    // 2, giving id,c,b,d,a, and is hidden. c is already at 1, x names no column, and id keeps its
    // place and stays hidden.
    applyFieldSettings(columns, settings, false, {});
    EXPECT_EQ(order(columns), (QStringList{u("id-"), u("c"), u("b-"), u("d"), u("a")}));
    EXPECT_EQ(columns[1].caption, u("丙"));
    EXPECT_EQ(columns[1].width, 70);
    EXPECT_EQ(columns[3].caption, u("丁"));
    EXPECT_EQ(columns[2].caption, u("b")); // a hidden column keeps its caption

    // Not hidden when it is the board's condition field.
    columns = editorColumns(fields, EditorRights(u("admin"), {}));
    applyFieldSettings(columns, settings, false, u("b"));
    const auto b =
        std::find_if(columns.begin(), columns.end(), [](const EditorColumn &c) { return c.field == u("b"); });
    ASSERT_NE(b, columns.end());
    EXPECT_TRUE(b->visible);
    EXPECT_EQ(b->caption, u("乙"));

    // Captions only: field order kept, every column visible, captions and widths set.
    columns = editorColumns(fields, EditorRights(u("admin"), {}));
    applyFieldSettings(columns, settings, true, {});
    EXPECT_EQ(order(columns), (QStringList{u("id-"), u("a"), u("b"), u("c"), u("d")}));
    EXPECT_EQ(columns[2].caption, u("乙"));
    EXPECT_EQ(columns[2].width, 60);

    // A show_order beyond the columns puts the column last instead of failing.
    columns = editorColumns(fields, EditorRights(u("admin"), {}));
    // Index 99 lies past the five columns, so a ends up at the end.
    applyFieldSettings(columns, {{u("a"), u("甲"), 80, true, 99}}, false, {});
    EXPECT_EQ(columns.last().field, u("a"));
}

TEST(EditorColumns, DictionariesByExactFieldName)
{
    QList<EditorColumn> columns = editorColumns({u("紧急程度"), u("产线"), u("客户")}, {});
    // 产线1 shares a prefix with 产线 but is another name, so 产线 gets no dictionary, and 客户 has no row
    // at all.
    applyDictionaries(columns, {{u("紧急程度"), u("普通,加急,特急")}, {u("产线1"), u("x")}});
    EXPECT_TRUE(columns[0].hasDictionary);
    EXPECT_EQ(columns[0].dictionary, (QStringList{u("普通"), u("加急"), u("特急")}));
    EXPECT_FALSE(columns[1].hasDictionary);
    EXPECT_FALSE(columns[2].hasDictionary);
}

} // namespace
