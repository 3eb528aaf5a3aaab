/*
 * Puts an IniDocument behind a file path. Every read first calls refresh, which compares a stat
 * stamp with the last one and parses again only when they differ. Every write edits the document
 * and stores the whole text with writeFileAtomically, unless a Batch is open. A Batch sets
 * m_inBatch, which stops refresh from reloading and write from storing, and keeps a copy of the
 * document to restore if it ends without commit.
 */
#include "settings/ini_file.h"
#include "settings/atomic_file.h"
#include "settings/ini_values.h"

#include <QFile>
#include <QLoggingCategory>

#include <sys/stat.h>

namespace qlkb::settings {

Q_LOGGING_CATEGORY(lcSettings, "qlkb.settings")

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

IniFile::Stamp IniFile::stampOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Two stamps are equal only when all four fields match, so a change of size, nanosecond time
    // or inode, or a deletion, forces a new parse.
    return Stamp{true, static_cast<quint64>(st.st_ino), static_cast<qint64>(st.st_size),
                 static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void IniFile::refresh() const
{
    // During a batch the document holds writes not yet on disk; reloading here would drop them.
    if (m_inBatch)
        return;
    const Stamp now = stampOf(m_path);
    if (m_loaded && now == m_stamp)
        return;
    m_loaded = true;
    m_stamp = now;
    // Cleared before reading, so each failure below leaves an empty document and every read gives
    // its default.
    m_document = IniDocument();
    m_unreadable = false;
    if (!now.exists)
        return;

    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_unreadable = true;
        // m_stamp is already set, so this warning comes again only after the file changes on disk.
        qCWarning(lcSettings).noquote()
            << "cannot read" << m_path << ":" << file.errorString() << "- using default settings";
        return;
    }
    // One byte over the limit is enough to see that the file is too large.
    const QByteArray bytes = file.read(IniDocument::kMaxBytes + 1);
    auto parsed = IniDocument::parse(bytes);
    if (!parsed.error.isEmpty()) {
        m_unreadable = true;
        qCWarning(lcSettings).noquote()
            << m_path << "is not a settings file (" + parsed.error + ") - using default settings";
        return;
    }
    // Undecodable lines still load; they stay in the document and are written back untouched.
    if (parsed.undecodableLines > 0)
        qCWarning(lcSettings).noquote() << m_path << "has" << parsed.undecodableLines
                                        << "line(s) that are not GBK text; they are ignored and kept";
    m_document = std::move(parsed.document);
}

qint32 IniFile::readInteger(QStringView section, QStringView key, qint32 defaultValue) const
{
    refresh();
    const auto text = m_document.value(section, key);
    // A present key whose text is not an integer also gives the default.
    return text ? parseIniInteger(*text).value_or(defaultValue) : defaultValue;
}

bool IniFile::readBool(QStringView section, QStringView key, bool defaultValue) const
{
    refresh();
    const auto text = m_document.value(section, key);
    return text ? parseIniBool(*text).value_or(defaultValue) : defaultValue;
}

QString IniFile::readString(QStringView section, QStringView key, const QString &defaultValue) const
{
    refresh();
    const auto text = m_document.value(section, key);
    return text ? text->left(kMaxTextChars) : defaultValue;
}

bool IniFile::hasKey(QStringView section, QStringView key) const
{
    refresh();
    return m_document.value(section, key).has_value();
}

QStringList IniFile::sectionNames() const
{
    refresh();
    return m_document.sectionNames();
}

QStringList IniFile::keyNames(QStringView section) const
{
    refresh();
    return m_document.keyNames(section);
}

void IniFile::writeInteger(QStringView section, QStringView key, qint32 value)
{
    write(section, key, formatIniInteger(value));
}

void IniFile::writeBool(QStringView section, QStringView key, bool value)
{
    write(section, key, formatIniBool(value));
}

void IniFile::writeString(QStringView section, QStringView key, QStringView value)
{
    write(section, key, value);
}

void IniFile::write(QStringView section, QStringView key, QStringView value)
{
    refresh();
    // A copy taken before the edit; if store throws, it is put back so the document matches the
    // unchanged file.
    const IniDocument before = m_document;
    m_document.setValue(section, key, value);
    if (m_inBatch)
        return;
    try {
        store();
    } catch (...) {
        m_document = before;
        throw;
    }
}

void IniFile::store()
{
    const auto fail = [this](const QString &why) {
        qCWarning(lcSettings).noquote() << "cannot write" << m_path << ":" << why;
        throw IniWriteError("Unable to write to " + m_path.toStdString());
    };
    // Writing over a file that could not be parsed would leave only this one write, so the old
    // file is kept as "<name>.bad". Any older .bad file is removed first because QFile::rename
    // fails when the target exists.
    if (m_unreadable) {
        const QString aside = m_path + QStringLiteral(".bad");
        QFile::remove(aside);
        if (!QFile::rename(m_path, aside))
            fail(QStringLiteral("cannot move the unreadable file aside to ") + aside);
        qCWarning(lcSettings).noquote() << "moved the unreadable" << m_path << "aside to" << aside;
        m_unreadable = false;
    }
    const QString error = writeFileAtomically(m_path, m_document.toBytes());
    if (!error.isEmpty())
        fail(error);
    // Takes the stamp of the file just written, so the next read does not parse it again.
    m_stamp = stampOf(m_path);
}

IniFile::Batch::Batch(IniFile &file) : m_file(file)
{
    // A nested batch only joins the outer one. m_outer stays false, so its commit and destructor
    // do nothing and the outer batch decides.
    if (m_file.m_inBatch)
        return;
    // Refreshes before m_inBatch is set, so the batch starts from the file's current text.
    m_file.refresh();
    m_outer = true;
    m_before = m_file.m_document;
    m_file.m_inBatch = true;
}

IniFile::Batch::~Batch()
{
    if (!m_outer)
        return;
    m_file.m_inBatch = false;
    // An uncommitted outer batch puts back the document from its start, which drops every write
    // made inside it, nested ones too.
    if (!m_committed)
        m_file.m_document = m_before;
}

void IniFile::Batch::commit()
{
    if (!m_outer)
        return;
    m_file.store();
    // Set only after store returns; if store throws, the destructor restores m_before.
    m_committed = true;
}

} // namespace qlkb::settings
