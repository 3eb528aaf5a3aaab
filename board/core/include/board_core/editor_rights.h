#pragma once
// What the order editor lets the identified user do. The administrator edits every field, deletes orders
// and gets the command menu; any other user edits exactly the fields named in his 字段列表 (whole names:
// a right on 工序1 is no right on 工序10), never deletes and gets no command menu. Without an identified
// user nothing can be edited.

#include <QSet>
#include <QString>

namespace qlkb::board {

class Identity;

// The key column: never shown and never edited.
inline constexpr char16_t kOrderKeyField[] = u"id";

class EditorRights
{
public:
    EditorRights() = default; // nobody: read-only
    // `userName` and `fieldList` as the identity holds them (the 字段列表 check-list text).
    EditorRights(const QString &userName, const QString &fieldList);
    static EditorRights of(const Identity &identity);

    bool administrator() const { return m_administrator; }
    bool canEdit(const QString &field) const;
    // Orders may be deleted (the navigator's delete button).
    bool canDelete() const { return m_administrator; }
    // The grid's command menu (export, bulk deletes, import, clearing pictures).
    bool hasCommandMenu() const { return m_administrator; }
    // The column's header is marked as editable: for a user with a field list, each of his fields.
    bool marksEditableHeader(const QString &field) const { return !m_administrator && canEdit(field); }

private:
    bool m_administrator = false;
    QSet<QString> m_fields;
};

} // namespace qlkb::board
