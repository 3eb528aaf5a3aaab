#include "settings/ini_file.h"
#include "settings/atomic_file.h"
#include "settings/ini_values.h"

#include <QFile>
#include <QLoggingCategory>

#include <sys/stat.h>

namespace qlkb::settings {

Q_LOGGING_CATEGORY(lcSettings, "qlkb.settings")

IniFile::IniFile(QString path) : path_(std::move(path)) {}

IniFile::Stamp IniFile::stampOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return Stamp{true, static_cast<quint64>(st.st_ino), static_cast<qint64>(st.st_size),
                 static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void IniFile::refresh() const
{
    if (inBatch_)
        return;
    const Stamp now = stampOf(path_);
    if (loaded_ && now == stamp_)
        return;
    loaded_ = true;
    stamp_ = now;
    document_ = IniDocument();
    unreadable_ = false;
    if (!now.exists)
        return;

    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        unreadable_ = true;
        qCWarning(lcSettings).noquote()
            << "cannot read" << path_ << ":" << file.errorString() << "- using default settings";
        return;
    }
    // One byte over the limit is enough to see that the file is too large.
    const QByteArray bytes = file.read(IniDocument::kMaxBytes + 1);
    auto parsed = IniDocument::parse(bytes);
    if (!parsed.error.isEmpty()) {
        unreadable_ = true;
        qCWarning(lcSettings).noquote()
            << path_ << "is not a settings file (" + parsed.error + ") - using default settings";
        return;
    }
    if (parsed.undecodableLines > 0)
        qCWarning(lcSettings).noquote() << path_ << "has" << parsed.undecodableLines
                                        << "line(s) that are not GBK text; they are ignored and kept";
    document_ = std::move(parsed.document);
}

qint32 IniFile::readInteger(QStringView section, QStringView key, qint32 defaultValue) const
{
    refresh();
    const auto text = document_.value(section, key);
    return text ? parseIniInteger(*text).value_or(defaultValue) : defaultValue;
}

bool IniFile::readBool(QStringView section, QStringView key, bool defaultValue) const
{
    refresh();
    const auto text = document_.value(section, key);
    return text ? parseIniBool(*text).value_or(defaultValue) : defaultValue;
}

QString IniFile::readString(QStringView section, QStringView key, const QString &defaultValue) const
{
    refresh();
    const auto text = document_.value(section, key);
    return text ? text->left(kMaxTextChars) : defaultValue;
}

bool IniFile::hasKey(QStringView section, QStringView key) const
{
    refresh();
    return document_.value(section, key).has_value();
}

bool IniFile::sectionExists(QStringView section) const
{
    refresh();
    return document_.hasSection(section);
}

QStringList IniFile::sectionNames() const
{
    refresh();
    return document_.sectionNames();
}

QStringList IniFile::keyNames(QStringView section) const
{
    refresh();
    return document_.keyNames(section);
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
    const IniDocument before = document_;
    document_.setValue(section, key, value);
    if (inBatch_)
        return;
    try {
        store();
    } catch (...) {
        document_ = before;
        throw;
    }
}

void IniFile::store()
{
    const auto fail = [this](const QString &why) {
        qCWarning(lcSettings).noquote() << "cannot write" << path_ << ":" << why;
        throw IniWriteError("Unable to write to " + path_.toStdString());
    };
    if (unreadable_) {
        const QString aside = path_ + QStringLiteral(".bad");
        QFile::remove(aside);
        if (!QFile::rename(path_, aside))
            fail(QStringLiteral("cannot move the unreadable file aside to ") + aside);
        qCWarning(lcSettings).noquote() << "moved the unreadable" << path_ << "aside to" << aside;
        unreadable_ = false;
    }
    const QString error = writeFileAtomically(path_, document_.toBytes());
    if (!error.isEmpty())
        fail(error);
    stamp_ = stampOf(path_);
}

IniFile::Batch::Batch(IniFile &file) : file_(file)
{
    if (file_.inBatch_)
        return;
    file_.refresh();
    outer_ = true;
    before_ = file_.document_;
    file_.inBatch_ = true;
}

IniFile::Batch::~Batch()
{
    if (!outer_)
        return;
    file_.inBatch_ = false;
    if (!committed_)
        file_.document_ = before_;
}

void IniFile::Batch::commit()
{
    if (!outer_)
        return;
    file_.store();
    committed_ = true;
}

} // namespace qlkb::settings
