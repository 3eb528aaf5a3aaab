#pragma once
// A settings file in the private-profile INI format (see IniDocument), read with a default for every
// value and written through to the disk at once.
//
// Reads never fail: a missing file, section or key, a value that is not of the asked type, and a file
// that cannot be read (too large, binary, UTF-16, unreadable) give the default; an unreadable file is
// reported once in the log (category "qlkb.settings"). The file is read again whenever it changed on
// disk (another program, an editor, or deletion), so a deleted file gives the defaults at the next read.
//
// Every write replaces the whole file through a temporary file and a rename, so the file on disk is
// always either the old or the new text. A file that could not be read as INI text is moved aside to
// "<name>.bad" by the first write instead of being overwritten. A failed write throws IniWriteError
// ("Unable to write to <path>") and leaves the file as it was.
//
// Not thread-safe: one instance per thread (the board uses it on its UI thread only).

#include "settings/ini_document.h"
#include "settings/ini_values.h"

#include <QString>
#include <QStringView>
#include <stdexcept>

namespace qlkb::settings {

class IniWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class IniFile
{
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    qint32 readInteger(QStringView section, QStringView key, qint32 defaultValue) const;
    bool readBool(QStringView section, QStringView key, bool defaultValue) const;
    // The stored text, cut to kMaxTextChars characters.
    QString readString(QStringView section, QStringView key, const QString &defaultValue) const;
    bool hasKey(QStringView section, QStringView key) const;
    QStringList sectionNames() const;
    QStringList keyNames(QStringView section) const;

    void writeInteger(QStringView section, QStringView key, qint32 value);
    void writeBool(QStringView section, QStringView key, bool value);
    void writeString(QStringView section, QStringView key, QStringView value);

    // Groups writes that belong together (one dialog, one font section): while a batch is open, writes
    // change only the text in memory; commit() writes the file once. A batch that ends without commit()
    // (an error, an exception) drops its writes, so the file never holds half of a group. A batch opened
    // while another is open joins the outer one.
    class Batch
    {
    public:
        explicit Batch(IniFile &file);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
        // Throws IniWriteError; the file keeps its old text and the batch's writes are dropped when it ends.
        void commit();

    private:
        IniFile &m_file;
        bool m_outer = false;
        bool m_committed = false;
        IniDocument m_before;
    };

private:
    struct Stamp
    {
        bool exists = false;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 mtimeNs = 0;
        bool operator==(const Stamp &) const = default;
    };

    static Stamp stampOf(const QString &path);
    void refresh() const;
    void write(QStringView section, QStringView key, QStringView value);
    void store();

    QString m_path;
    mutable IniDocument m_document;
    mutable Stamp m_stamp;
    mutable bool m_loaded = false;
    mutable bool m_unreadable = false; // the file on disk is not INI text: move it aside before writing
    bool m_inBatch = false;
};

} // namespace qlkb::settings
