/*
 * Checks how dictionaryItems turns a field's dictionary text into its list of choices. Commas and
 * blanks separate items, double quotes keep commas and blanks inside one item with a doubled quote
 * standing for one, and both the item count and the text length are capped.
 */
#include "board_core/dictionary_items.h"

#include <gtest/gtest.h>

using namespace qlkb::board;

// An empty item appears between two commas or when a comma ends the text. An unclosed quote runs
// to the end, and text right after a closing quote starts a new item.
TEST(DictionaryItems, SplitsAtCommasAndBlanks)
{
    const struct
    {
        const char *text;
        QStringList items;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"普通,加急,特急", {"普通", "加急", "特急"}},
        {"a,b c", {"a", "b", "c"}},
        {"  a ,  b  ", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}}, // the comma is not the very end
        {",", {"", ""}},
        {"\"x y\",z", {"x y", "z"}},
        {"\"a,b\"", {"a,b"}},
        {"\"say \"\"hi\"\"\",c", {"say \"hi\"", "c"}},
        {"\"open", {"open"}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"a\tb\nc\r\nd", {"a", "b", "c", "d"}},
    };
    for (const auto &c : cases) {
        QStringList expected;
        for (const QString &item : c.items)
            expected << QString::fromUtf8(item.toUtf8());
        EXPECT_EQ(dictionaryItems(QString::fromUtf8(c.text)), expected) << c.text;
    }
}

TEST(DictionaryItems, BoundedInItemsAndText)
{
    QString many;
    for (int i = 0; i < 5000; ++i)
        many += QStringLiteral("v%1,").arg(i);
    const QStringList items = dictionaryItems(many);
    EXPECT_EQ(items.size(), kMaxDictionaryItems);
    EXPECT_EQ(items.first(), QStringLiteral("v0"));

    const QString huge(kMaxDictionaryChars + 10, u'x');
    EXPECT_EQ(dictionaryItems(huge), QStringList{QString(kMaxDictionaryChars, u'x')});
}
