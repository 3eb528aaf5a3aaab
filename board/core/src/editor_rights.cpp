/*
 * Decides which order fields a user may edit: the administrator name grants every field, any other
 * user gets only the names decoded from their stored field list, and the order key field is
 * refused to everyone, administrator included.
 */
#include "board_core/editor_rights.h"

#include "board_core/identity.h"
#include "board_core/identity_codec.h"

namespace qlkb::board {

EditorRights::EditorRights(const QString &userName, const QString &fieldList)
    : m_administrator(userName == kAdministratorName)
{
    if (!m_administrator) {
        const QStringList names = decodeFieldList(fieldList);
        m_fields = QSet<QString>(names.begin(), names.end());
    }
}

EditorRights EditorRights::of(const Identity &identity)
{
    if (!identity.identified())
        return {};
    return EditorRights(identity.currentUserName(), identity.currentFieldList());
}

bool EditorRights::canEdit(const QString &field) const
{
    if (field == kOrderKeyField)
        return false;
    return m_administrator || m_fields.contains(field);
}

} // namespace qlkb::board
