/*
 * Parses INI bytes into one record per line that keeps the raw bytes and ending, then indexes the
 * first occurrence of each section and key by case-folded name. parse chooses one encoding for the
 * whole file and then decodes each line on its own. rebuildIndex recomputes m_sections and
 * m_sectionIndex from the lines, and setValue must call it after every edit because inserted lines
 * shift the stored line indexes. toBytes only joins raw bytes and endings, so untouched lines come
 * back byte for byte.
 */
#include "settings/ini_document.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace qlkb::settings {

namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// Every index key goes through this full Unicode case folding, so "SYSTEM" and "system" reach the
// same entry.
QString folded(QStringView name)
{
    return name.toString().toCaseFolded();
}

// A line that opens a section gives its name, trimmed. Text after "]" is ignored; a missing "]" takes
// the rest of the line.
std::optional<QStringView> sectionNameOf(QStringView trimmedLine)
{
    if (!trimmedLine.startsWith(u'['))
        return std::nullopt;
    QStringView inner = trimmedLine.mid(1);
    const qsizetype close = inner.indexOf(u']');
    if (close >= 0)
        inner = inner.left(close);
    return inner.trimmed();
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8WithNonAscii(QByteArrayView bytes)
{
    bool nonAscii = false;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        nonAscii = true;
        int length = 0;
        // The allowed second byte narrows by lead byte: A0..BF after E0 (no overlong form), 80..9F
        // after ED (no surrogate), 90..BF after F0, and 80..8F after F4 (nothing above U+10FFFF).
        unsigned char min = 0x80, max = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            min = c == 0xE0 ? 0xA0 : 0x80;
            max = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            min = c == 0xF0 ? 0x90 : 0x80;
            max = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            // C0, C1 and F5..FF never lead a sequence, and a continuation byte 80..BF cannot start
            // one.
            return false;
        }
        // A sequence cut off by the end of the buffer is invalid as well.
        if (i + length > n || p[i + 1] < min || p[i + 1] > max)
            return false;
        for (int k = 2; k < length; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        i += length;
    }
    // Pure ASCII gives false, so such a file stays on the GBK path; its bytes decode the same
    // either way.
    return nonAscii;
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

IniDocument::ParseResult IniDocument::parse(QByteArrayView bytes)
{
    ParseResult result;
    // Checked before any decoding. IniFile reads kMaxBytes + 1 bytes, so a file over the limit
    // arrives here one byte too long.
    if (bytes.size() > kMaxBytes) {
        result.error = QStringLiteral("file is larger than %1 bytes").arg(kMaxBytes);
        return result;
    }
    // Both UTF-16 byte order marks are refused with their own reason; otherwise the zero bytes of
    // UTF-16 text would be reported as binary below.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        result.error = QStringLiteral("UTF-16 text is not supported; save the file as GBK or UTF-8");
        return result;
    }
    if (bytes.contains('\0')) {
        result.error = QStringLiteral("file holds binary data");
        return result;
    }

    IniDocument &doc = result.document;
    if (bytes.startsWith(kUtf8Bom)) {
        doc.m_encoding = Encoding::Utf8;
        doc.m_byteOrderMark = true;
        // The mark is cut from the bytes that are parsed; toBytes puts it back through
        // m_byteOrderMark.
        bytes = bytes.sliced(3);
    } else if (isUtf8WithNonAscii(bytes)) {
        // Saved by an editor that writes UTF-8. GBK text is almost never valid UTF-8 as a whole.
        doc.m_encoding = Encoding::Utf8;
    }
    // Each line is decoded on its own: a sequence cut at a line end is an error of that line.
    const auto makeDecoder = [&doc] {
        // Stateless keeps no partial sequence between decode calls, so a line's bytes never
        // combine with the next line's bytes.
        return doc.m_encoding == Encoding::Utf8
                   ? QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless)
                   : QStringDecoder("GB18030", QStringConverter::Flag::Stateless);
    };
    QStringDecoder decoder = makeDecoder();

    qsizetype start = 0;
    while (start < bytes.size()) {
        // Splits on LF only, and a CR just before the LF joins the ending. For example, "k=1\r\n"
        // gives raw "k=1" and ending "\r\n", while a lone CR elsewhere stays in raw.
        qsizetype nl = bytes.indexOf('\n', start);
        Line line;
        qsizetype contentEnd = nl < 0 ? bytes.size() : nl;
        if (nl >= 0) {
            // The contentEnd > start guard stops an empty "\n" line from reading the byte of the
            // line before it.
            const bool cr = contentEnd > start && bytes[contentEnd - 1] == '\r';
            if (cr)
                --contentEnd;
            line.ending = cr ? QByteArray("\r\n") : QByteArray("\n");
        }
        line.raw = bytes.sliced(start, contentEnd - start).toByteArray();
        QString text = decoder.decode(line.raw);
        if (decoder.hasError()) {
            decoder = makeDecoder(); // the error flag stays set otherwise
            // The raw bytes are still stored so toBytes writes them back; only the text stays
            // empty, and the index skips this line.
            line.decoded = false;
            ++result.undecodableLines;
        } else {
            line.text = std::move(text);
        }
        doc.m_lines.push_back(std::move(line));
        // A file that ends in "\n" yields no empty last line, because start reaches the size and
        // the loop stops.
        start = nl < 0 ? bytes.size() : nl + 1;
    }
    doc.rebuildIndex();
    return result;
}

void IniDocument::rebuildIndex()
{
    m_sections.clear();
    m_sectionIndex.clear();
    Section *current = nullptr; // null while outside a section or inside a repeated one
    for (qsizetype i = 0; i < static_cast<qsizetype>(m_lines.size()); ++i) {
        const Line &line = m_lines[static_cast<size_t>(i)];
        if (!line.decoded)
            continue;
        const QStringView trimmed = QStringView(line.text).trimmed();
        if (const auto name = sectionNameOf(trimmed)) {
            // A new header closes the previous section at this header's line.
            if (current)
                current->end = i;
            current = nullptr;
            const QString key = folded(*name);
            // A repeated header opens nothing. current stays null, so lines under it are indexed
            // nowhere and the first section of that name keeps its earlier end.
            if (!m_sectionIndex.contains(key)) {
                m_sectionIndex.insert(key, static_cast<qsizetype>(m_sections.size()));
                m_sections.push_back(Section{name->toString(), i, i + 1, {}});
                current = &m_sections.back();
            }
            continue;
        }
        if (!current)
            continue;
        // end moves past each decoded line after the header, blanks and comments included; this
        // lets setValue append inside the section.
        current->end = i + 1;
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        const qsizetype eq = trimmed.indexOf(u'=');
        // eq <= 0 skips lines without "=" and lines that start with "=", which would have an empty
        // key.
        if (eq <= 0)
            continue;
        const QString key = folded(trimmed.left(eq).trimmed());
        if (!key.isEmpty() && !current->keys.contains(key))
            current->keys.insert(key, i);
    }
    // The last open section runs to the end of the file, past any trailing undecodable lines.
    if (current)
        current->end = static_cast<qsizetype>(m_lines.size());
}

const IniDocument::Section *IniDocument::findSection(QStringView name) const
{
    // Names are trimmed here just as in parsing, so " system " finds [system].
    const auto it = m_sectionIndex.constFind(folded(name.trimmed()));
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[static_cast<size_t>(*it)];
}

std::optional<QString> IniDocument::value(QStringView section, QStringView key) const
{
    const Section *s = findSection(section);
    if (!s)
        return std::nullopt;
    const auto it = s->keys.constFind(folded(key.trimmed()));
    if (it == s->keys.cend())
        return std::nullopt;
    const QString &text = m_lines[static_cast<size_t>(*it)].text;
    // Only the first "=" splits key from value, so "k=x=y" gives "x=y"; the value is then trimmed.
    return text.mid(text.indexOf(u'=') + 1).trimmed();
}

bool IniDocument::hasSection(QStringView section) const
{
    return findSection(section) != nullptr;
}

QStringList IniDocument::sectionNames() const
{
    QStringList names;
    for (const Section &s : m_sections)
        names << s.name;
    return names;
}

QStringList IniDocument::keyNames(QStringView section) const
{
    QStringList names;
    const Section *s = findSection(section);
    if (!s)
        return names;
    // Walks the section's lines because the hash has no order. A name is listed only where the
    // index points at this very line, so a later repeat in other case is left out.
    for (qsizetype i = s->header + 1; i < s->end; ++i) {
        const Line &line = m_lines[static_cast<size_t>(i)];
        const QStringView trimmed = QStringView(line.text).trimmed();
        const qsizetype eq = trimmed.indexOf(u'=');
        if (!line.decoded || eq <= 0 || trimmed.startsWith(u';'))
            continue;
        const QStringView name = trimmed.left(eq).trimmed();
        if (s->keys.value(folded(name), -1) == i)
            names << name.toString();
    }
    return names;
}

QByteArray IniDocument::encode(const QString &text) const
{
    if (m_encoding == Encoding::Utf8)
        return text.toUtf8();
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QByteArray IniDocument::newLineEnding() const
{
    for (const Line &line : m_lines)
        if (!line.ending.isEmpty())
            return line.ending;
    // CRLF is used for a document that has no line ending yet, the empty document included.
    return QByteArray("\r\n");
}

void IniDocument::insertLine(qsizetype at, const QString &text)
{
    const QByteArray ending = newLineEnding();
    // A last line without an ending gets one first; otherwise the new line would be glued onto it.
    // For example, "[a]\nk=1" plus j=2 gives "[a]\nk=1\nj=2\n".
    if (at > 0 && m_lines[static_cast<size_t>(at - 1)].ending.isEmpty())
        m_lines[static_cast<size_t>(at - 1)].ending = ending;
    m_lines.insert(m_lines.begin() + at, Line{encode(text), ending, text, true});
}

void IniDocument::setValue(QStringView section, QStringView key, QStringView value)
{
    const QStringView sectionName = section.trimmed();
    const QStringView keyName = key.trimmed();
    auto holdsLineBreak = [](QStringView s) { return s.contains(u'\n') || s.contains(u'\r'); };
    // Names are checked after trimming, as parse reads them. A "]" would end the header early, "="
    // would split the key, and a key starting with "[" or ";" would read back as a header or a
    // comment.
    if (sectionName.isEmpty() || sectionName.contains(u']') || holdsLineBreak(sectionName))
        throw IniNameError("invalid INI section name: " + section.toString().toStdString());
    if (keyName.isEmpty() || keyName.contains(u'=') || keyName.startsWith(u'[') || keyName.startsWith(u';') ||
        holdsLineBreak(keyName))
        throw IniNameError("invalid INI key name: " + key.toString().toStdString());

    QString safeValue = value.toString();
    // CRLF is replaced first so it becomes a single blank, then lone CR and LF. For example,
    // "x\r\n[b]\ny=1" becomes "x [b] y=1".
    safeValue.replace(QLatin1String("\r\n"), QLatin1String(" "));
    safeValue.replace(u'\r', u' ');
    safeValue.replace(u'\n', u' ');
    const QString text = keyName.toString() + u'=' + safeValue;

    if (const Section *s = findSection(sectionName)) {
        const auto it = s->keys.constFind(folded(keyName));
        if (it != s->keys.cend()) {
            Line &line = m_lines[static_cast<size_t>(*it)];
            // Only this line's text and bytes change; its ending and every other line stay as
            // read.
            line.text = text;
            line.raw = encode(text);
        } else {
            // Steps back over trailing blank lines so the new key follows the last entry, not the
            // gap before the next section. An undecodable line stops the walk.
            qsizetype at = s->end;
            while (at > s->header + 1 && m_lines[static_cast<size_t>(at - 1)].decoded &&
                   isBlank(m_lines[static_cast<size_t>(at - 1)].text))
                --at;
            insertLine(at, text);
        }
    } else {
        const auto end = static_cast<qsizetype>(m_lines.size());
        // The header and then the key go at the end of the text, and insertLine gives both lines
        // the document's ending.
        insertLine(end, u'[' + sectionName.toString() + u']');
        insertLine(end + 1, text);
    }
    // Inserted lines shift the line numbers held in m_sections and their key maps, so the index is
    // rebuilt after every edit.
    rebuildIndex();
}

QByteArray IniDocument::toBytes() const
{
    QByteArray out;
    if (m_byteOrderMark)
        out += kUtf8Bom;
    for (const Line &line : m_lines) {
        out += line.raw;
        out += line.ending;
    }
    return out;
}

} // namespace qlkb::settings
