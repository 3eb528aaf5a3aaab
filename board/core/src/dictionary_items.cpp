/*
 * Splits a dictionary text into items separated by commas or blanks. It reads only the first
 * kMaxDictionaryChars characters and keeps at most kMaxDictionaryItems items.
 */
#include "board_core/dictionary_items.h"

namespace qlkb::board {

namespace {

bool isBlank(QChar c)
{
    // Every character up to and including the space counts as blank, control characters too.
    return c.unicode() <= u' ';
}

} // namespace

QStringList dictionaryItems(const QString &whole)
{
    const QStringView text = QStringView(whole).left(kMaxDictionaryChars);
    const qsizetype end = text.size();
    QStringList items;
    qsizetype at = 0;
    const auto skipBlanks = [&] {
        while (at < end && isBlank(text[at]))
            ++at;
    };
    skipBlanks();
    while (at < end && items.size() < kMaxDictionaryItems) {
        QString item;
        // A quoted item runs to its closing quote, and "" inside it stands for one quote. An
        // unclosed quote takes the rest of the text.
        if (text[at] == u'"') {
            ++at;
            while (at < end) {
                if (text[at] == u'"') {
                    if (at + 1 < end && text[at + 1] == u'"') {
                        item += u'"';
                        at += 2;
                        continue;
                    }
                    ++at; // the closing quote
                    break;
                }
                item += text[at++];
            }
        } else {
            const qsizetype start = at;
            // An unquoted item ends at a blank or a comma. So "a b" gives two items, and "a,,b"
            // gives "a", an empty item and "b".
            while (at < end && !isBlank(text[at]) && text[at] != u',')
                ++at;
            item = text.mid(start, at - start).toString();
        }
        items << item;
        skipBlanks();
        if (at < end && text[at] == u',') {
            ++at;
            // For example, "a," gives "a" and an empty item, as long as the limit on items allows.
            if (at == end && items.size() < kMaxDictionaryItems)
                items << QString(); // a comma at the very end
            skipBlanks();
        }
    }
    return items;
}

} // namespace qlkb::board
