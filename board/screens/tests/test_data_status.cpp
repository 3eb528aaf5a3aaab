#include "board_screens/data_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qlkb::board::screens::DataStatus;

// Sequences of events and the sign after each: "+" connected, "-" lost, "e" a failed query, "f" fresh data.
TEST(DataStatus, SignFollowsTheConnectionFailuresAndFreshData)
{
    const QString lost = DataStatus::disconnectedSign();
    const QString failed = DataStatus::queryFailedSign(QStringLiteral("no such table: abc"));
    struct Case
    {
        const char *events;
        std::vector<QString> signs;
    };
    const Case cases[] = {
        {"+f", {lost, {}}},                    // nothing on view came from the server before the first data
        {"+fe", {lost, {}, failed}},           // a failed query on a live connection
        {"+fef", {lost, {}, failed, {}}},      // gone with the next fresh data
        {"+f-", {lost, {}, lost}},             // the connection lost
        {"+f-e", {lost, {}, lost, lost}},      // queries failing for want of a connection change nothing
        {"+f-+", {lost, {}, lost, lost}},      // back on line: the old data is still on view
        {"+f-+f", {lost, {}, lost, lost, {}}}, // until fresh data replaces it
        {"+f-+e", {lost, {}, lost, lost, failed}}, // or the first query after the return fails
        {"+fe-+f", {lost, {}, failed, lost, lost, {}}},
    };
    for (const Case &c : cases) {
        DataStatus status;
        const std::string events = c.events;
        for (std::size_t i = 0; i < events.size(); ++i) {
            switch (events[i]) {
            case '+':
                status.setConnected(true);
                break;
            case '-':
                status.setConnected(false);
                break;
            case 'e':
                status.queryFailed(QStringLiteral("no such table: abc"));
                break;
            case 'f':
                status.freshDataShown();
                break;
            }
            EXPECT_EQ(status.sign(), c.signs[i]) << c.events << " after event " << i;
        }
    }
}

TEST(DataStatus, QueryFailedSignKeepsTheErrorOnOneLine)
{
    EXPECT_EQ(DataStatus::queryFailedSign(QStringLiteral("near \"x\":\n  syntax error")),
              QStringLiteral("数据查询失败：near \"x\": syntax error"));
}
