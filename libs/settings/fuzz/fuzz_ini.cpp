// Feeds arbitrary bytes to the INI parser, then checks that unchanged text is written back as read and
// that an edit can be read back.
#include "settings/ini_document.h"
#include "settings/ini_values.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace qlkb::settings;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    auto result = IniDocument::parse(bytes);
    if (!result.error.isEmpty())
        return 0;
    IniDocument &doc = result.document;
    if (doc.toBytes() != bytes)
        std::abort();
    for (const QString &section : doc.sectionNames())
        for (const QString &key : doc.keyNames(section))
            if (const auto value = doc.value(section, key))
                (void)parseIniInteger(*value);
    doc.setValue(u"system", u"Grid_Left", u"80");
    auto again = IniDocument::parse(doc.toBytes());
    if (!again.error.isEmpty() || again.document.value(u"SYSTEM", u"grid_left") != QStringLiteral("80"))
        std::abort();
    return 0;
}
