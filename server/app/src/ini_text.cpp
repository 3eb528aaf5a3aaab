/*
 * Parses a small INI text into ordered sections of ordered entries, looks values up, changes them
 * and writes the whole back as UTF-8. Section and entry names match without regard to case, so
 * repeated sections merge and a repeated key keeps its last value. Values never hold line breaks,
 * because setValue refuses them. This keeps serialize's one-line-per-entry output readable by
 * parse.
 */
#include "server_app/ini_text.h"

#include <QStringDecoder>

namespace qlkb::server {

std::optional<IniText> IniText::parse(const QByteArray &bytes, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // The size and NUL checks run before any decoding, so oversized or binary input is refused
    // cheaply.
    if (bytes.size() > maxBytes)
        return fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    if (bytes.contains('\0'))
        return fail(QStringLiteral("holds NUL bytes"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return fail(QStringLiteral("not UTF-8 text"));
    // A leading byte order mark decodes to U+FEFF and would otherwise stick to the first header or
    // key.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    IniText ini;
    Section *current = nullptr;
    // Splitting on '\n' alone also handles CRLF text, because trimmed() removes each line's
    // trailing '\r'.
    const auto lines = QStringView(text).split(u'\n');
    for (QStringView line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // A header with no ']' leaves no current section, so the key lines after it are
            // skipped until the next valid header.
            if (close < 0) {
                current = nullptr;
                continue;
            }
            // A header such as "[ Main ]" yields "Main", and an existing section of any case is
            // reused rather than duplicated.
            const QString name = line.sliced(1, close - 1).trimmed().toString();
            current = ini.findSection(name);
            if (!current) {
                ini.sections_.append(Section{name, {}});
                current = &ini.sections_.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines with no '=', with nothing before it, or before the first header are ignored.
        if (!current || eq <= 0)
            continue;
        // Only the first '=' splits, so "a = b = c" gives name "a" and value "b = c". A value with
        // an interior '\r' is refused by setValue, and that line is dropped.
        ini.setValue(current->name, line.first(eq).trimmed().toString(), line.sliced(eq + 1).trimmed().toString());
    }
    return ini;
}

IniText::Section *IniText::findSection(const QString &name)
{
    for (Section &section : sections_)
        if (section.name.compare(name, Qt::CaseInsensitive) == 0)
            return &section;
    return nullptr;
}

const IniText::Section *IniText::findSection(const QString &name) const
{
    // The non-const search changes nothing, so the const overload reuses it.
    return const_cast<IniText *>(this)->findSection(name);
}

std::optional<QString> IniText::value(const QString &section, const QString &name) const
{
    if (const Section *s = findSection(section))
        for (const Entry &entry : s->entries)
            if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
                return entry.value;
    return std::nullopt;
}

bool IniText::setValue(const QString &section, const QString &name, const QString &value)
{
    // Returning false here leaves the entry unchanged.
    if (value.contains(u'\n') || value.contains(u'\r'))
        return false;
    Section *s = findSection(section);
    if (!s) {
        sections_.append(Section{section, {}});
        s = &sections_.last();
    }
    for (Entry &entry : s->entries) {
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0) {
            entry.value = value;
            return true;
        }
    }
    s->entries.append(Entry{name, value});
    return true;
}

QByteArray IniText::serialize() const
{
    QString text;
    for (const Section &section : sections_) {
        // Sections after the first are separated by one blank line.
        if (!text.isEmpty())
            text += u'\n';
        text += u'[' + section.name + QLatin1StringView("]\n");
        for (const Entry &entry : section.entries)
            text += entry.name + u'=' + entry.value + u'\n';
    }
    return text.toUtf8();
}

} // namespace qlkb::server
