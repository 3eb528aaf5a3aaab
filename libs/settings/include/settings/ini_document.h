#pragma once
// In-memory private-profile INI text with the Windows reading rules: "[section]" lines open a section,
// "key=value" lines hold values, section and key names compare without regard to letter case, the first
// occurrence of a section or key wins, ";" starts a comment line, there is no escaping. Names and
// values are trimmed of surrounding blanks.
//
// Bytes are GBK (decoded and encoded through GB18030). A file that starts with the UTF-8 byte order
// mark, or whose bytes are valid UTF-8 as a whole and not plain ASCII (a file saved by an editor that
// writes UTF-8), is read and written as UTF-8. Every line keeps its original bytes and line ending, so lines
// that are not changed, and lines that cannot be decoded, are written back exactly as they were read; a line
// that cannot be decoded is never matched by a lookup.
//
// Pure value type; not thread-safe (use one instance per thread or guard it).

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qlkb::settings {

// Raised for names that cannot be stored in the format (empty, or holding "]", "=" or a line break).
class IniNameError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

class IniDocument
{
public:
    // Largest file accepted; a settings file is a few kilobytes.
    static constexpr qsizetype kMaxBytes = 4 * 1024 * 1024;

    struct ParseResult;

    // Never throws. A result with a non-empty `error` holds an empty document: the bytes are not an
    // INI text (too large, binary). Lines that are not text in the file's encoding only raise
    // `undecodableLines`.
    static ParseResult parse(QByteArrayView bytes);

    std::optional<QString> value(QStringView section, QStringView key) const;
    bool hasSection(QStringView section) const;
    // Names as written, in file order, first occurrences only.
    QStringList sectionNames() const;
    QStringList keyNames(QStringView section) const;

    // Replaces the value line of an existing key (the line then carries `key` as passed), or adds the
    // key at the end of the first section of that name, or adds the section at the end of the text.
    // Line breaks inside `value` become blanks: they would otherwise open new lines in the file.
    // Throws IniNameError for a name the format cannot hold.
    void setValue(QStringView section, QStringView key, QStringView value);

    QByteArray toBytes() const;
    bool isEmpty() const { return m_lines.empty(); }

private:
    enum class Encoding { Gbk, Utf8 };
    struct Line
    {
        QByteArray raw;    // bytes without the line ending
        QByteArray ending; // "\r\n", "\n" or empty for a last line without one
        QString text;      // decoded text; empty when !decoded
        bool decoded = true;
    };
    struct Section
    {
        QString name;
        qsizetype header = 0;           // line index of "[name]"
        qsizetype end = 0;              // one past its last line
        QHash<QString, qsizetype> keys; // case-folded key -> first line that holds it
    };

    QByteArray encode(const QString &text) const;
    QByteArray newLineEnding() const;
    void rebuildIndex();
    const Section *findSection(QStringView name) const;
    void insertLine(qsizetype at, const QString &text);

    Encoding m_encoding = Encoding::Gbk;
    bool m_byteOrderMark = false; // UTF-8 text that started with one keeps it
    std::vector<Line> m_lines;
    std::vector<Section> m_sections;          // first occurrences only, in file order
    QHash<QString, qsizetype> m_sectionIndex; // case-folded name -> index into m_sections
};

struct IniDocument::ParseResult
{
    IniDocument document;
    QString error;
    int undecodableLines = 0;
};

} // namespace qlkb::settings
