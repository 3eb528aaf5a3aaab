// Feeds arbitrary text to the dictionary splitter: it must stay within its limits, and items without
// quotes, blanks or commas must split back to themselves.
#include "board_core/dictionary_items.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace qlkb::board;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QStringList items = dictionaryItems(text);
    if (items.size() > kMaxDictionaryItems)
        std::abort();
    QStringList plain;
    for (const QString &item : items)
        if (!item.isEmpty() && !item.contains(u'"') && !item.contains(u',') &&
            std::none_of(item.begin(), item.end(), [](QChar c) { return c.unicode() <= u' '; }))
            plain << item;
    if (dictionaryItems(plain.join(u',')) != plain)
        std::abort();
    return 0;
}
