#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace qlkb::server {

// The server's settings file: UTF-8 text of "[section]" headers and "name=value" lines. Names of
// sections and values compare without letter case; blanks around names and values are dropped; lines
// starting with ";" or "#" and lines without "=" are ignored. Order is kept when the text is written back.
class IniText
{
public:
    static constexpr qsizetype maxBytes = 64 * 1024;

    // Fails (with a reason in `error`) for text over maxBytes, text that is not UTF-8, or NUL bytes.
    static std::optional<IniText> parse(const QByteArray &bytes, QString *error);

    std::optional<QString> value(const QString &section, const QString &name) const;
    // A value holding a line break cannot be stored and is refused.
    bool setValue(const QString &section, const QString &name, const QString &value);
    QByteArray serialize() const;

private:
    struct Entry {
        QString name;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;

    QList<Section> sections_;
};

} // namespace qlkb::server
