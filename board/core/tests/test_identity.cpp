/*
 * Checks Identity, which holds the user id, name and field list last accepted, and
 * identityMenuState, which turns it into the identify caption and the enabled menu items.
 */
#include "board_core/identity.h"

#include <gtest/gtest.h>

using namespace qlkb::board;

namespace {

// Any accepted name, the empty one included, enables editing and password change. Administration
// needs the name admin exactly, so letter case or a trailing blank loses it.
TEST(Identity, MenuFollowsTheIdentifiedUser)
{
    const struct
    {
        const char *name; // nullptr: nobody identified
        const char *caption;
        bool edit;
        bool administration;
    } cases[] = {
        {nullptr, "验证身份", false, false},        {"admin", "已验证身份:admin", true, true},
        {"Admin", "已验证身份:Admin", true, false}, {"admin ", "已验证身份:admin ", true, false},
        {"张三", "已验证身份:张三", true, false},   {"", "已验证身份:", true, false},
    };
    for (const auto &c : cases) {
        Identity identity;
        if (c.name)
            identity.accept(1, QString::fromUtf8(c.name), {});
        const IdentityMenuState state = identityMenuState(identity);
        EXPECT_EQ(state.identifyCaption, QString::fromUtf8(c.caption)) << c.caption;
        EXPECT_EQ(state.editAndChangePassword, c.edit) << c.caption;
        EXPECT_EQ(state.administration, c.administration) << c.caption;
    }
}

TEST(Identity, ASecondCheckReplacesTheFirst)
{
    Identity identity;
    // The second accept replaces the name, the id and the field list together, so nothing of the
    // administrator's state survives.
    identity.accept(1, QStringLiteral("admin"), QStringLiteral(";4:客户"));
    identity.accept(5, QStringLiteral("li"), QString());
    EXPECT_EQ(identity.currentUserName(), QStringLiteral("li"));
    EXPECT_EQ(identity.currentUserId(), 5);
    EXPECT_TRUE(identity.currentFieldList().isEmpty());
    EXPECT_FALSE(identity.isAdministrator());
    EXPECT_TRUE(identityMenuState(identity).editAndChangePassword);
}

} // namespace
