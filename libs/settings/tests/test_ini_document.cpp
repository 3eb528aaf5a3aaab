/*
 * GoogleTest cases for IniDocument. They cover table-driven lookups, refusal of unusable input,
 * byte-exact round trips and edits, GBK and UTF-8 output, refused names and name listing. Expected
 * bytes are written out in full, so any change to an untouched line, an ending or the encoding
 * fails a comparison.
 */
#include "settings/ini_document.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace qlkb::settings;

namespace {

// Builds GB18030 bytes from UTF-8 source text with the same encoder the document uses for files
// that are not UTF-8.
QByteArray gbk(const char *utf8)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(QString::fromUtf8(utf8));
}

IniDocument parseOk(const QByteArray &bytes)
{
    auto result = IniDocument::parse(bytes);
    // EXPECT rather than ASSERT, so a parse error is reported and the test goes on with the empty
    // document.
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    return std::move(result.document);
}

struct LookupCase
{
    const char *name;
    QByteArray text;
    const char *section;
    const char *key;
    std::optional<QString> expected;
};

TEST(IniDocument, Lookups)
{
    // A line much longer than kMaxTextChars, to show that the document itself does not cut values.
    const QByteArray longValue(100000, 'x');
    // Each row gives a name, the file bytes, the section and key asked for, and the expected value
    // or nullopt. The rows on repeats check that the first section or key wins and that a repeated
    // section is not merged.
    const LookupCase cases[] = {
        {"plain", "[system]\nGrid_Left=300\n", "system", "Grid_Left", QString("300")},
        {"section case", "[SYSTEM]\ngrid_left=300\n", "system", "Grid_Left", QString("300")},
        {"key case", "[PageInfo]\nFONTSIZE=12\n", "pageinfo", "FontSize", QString("12")},
        {"blanks trimmed", "  [ system ]  \n  Show  =  110  \n", "system", "Show", QString("110")},
        {"crlf", "[a]\r\nk=v\r\nn=w\r\n", "a", "k", QString("v")},
        {"no trailing newline", "[a]\nk=last", "a", "k", QString("last")},
        {"empty value", "[a]\nk=\n", "a", "k", QString("")},
        {"value keeps =", "[a]\nk=x=y\n", "a", "k", QString("x=y")},
        {"no escaping", "[a]\nk=c:\\tmp\\n\"q\"\n", "a", "k", QString("c:\\tmp\\n\"q\"")},
        {"first key wins", "[a]\nk=1\nK=2\n", "a", "k", QString("1")},
        {"first section wins", "[a]\nk=1\n[A]\nk=2\nj=3\n", "a", "k", QString("1")},
        {"repeated section not merged", "[a]\nk=1\n[A]\nj=3\n", "a", "j", std::nullopt},
        {"missing key", "[a]\nk=1\n", "a", "x", std::nullopt},
        {"missing section", "[a]\nk=1\n", "b", "k", std::nullopt},
        {"key before any section", "k=1\n[a]\n", "a", "k", std::nullopt},
        {"comment", "[a]\n;k=1\n", "a", "k", std::nullopt},
        {"line without =", "[a]\nk\n", "a", "k", std::nullopt},
        {"text after ]", "[a] trailing\nk=1\n", "a", "k", QString("1")},
        {"missing ]", "[a\nk=1\n", "a", "k", QString("1")},
        {"huge line", "[a]\nk=" + longValue + "\nj=2\n", "a", "j", QString("2")},
        {"huge value", "[a]\nk=" + longValue + "\n", "a", "k", QString(longValue)},
        {"gbk section and value", gbk("[字体]\nFontName=宋体\n"), "字体", "FontName",
         QString::fromUtf8("宋体")},
        {"utf8 with bom", "\xEF\xBB\xBF[a]\nk=\xE5\xAE\x8B\xE4\xBD\x93\n", "a", "k",
         QString::fromUtf8("宋体")},
        {"empty file", "", "a", "k", std::nullopt},
    };
    // The row name goes into the failure message to show which case failed.
    for (const auto &c : cases) {
        const IniDocument doc = parseOk(c.text);
        EXPECT_EQ(doc.value(QString::fromUtf8(c.section), QString::fromUtf8(c.key)), c.expected) << c.name;
    }
}

TEST(IniDocument, UnusableFilesAreRefusedWithAReason)
{
    // The length is passed so the zero byte stays in; a bare C string would stop at it.
    const QByteArray binary("[a]\nk=1\n\0\x01\x02", 11);
    // One byte over kMaxBytes, the smallest size that is refused.
    const QByteArray oversized(IniDocument::kMaxBytes + 1, 'a');
    const QByteArray utf16("\xFF\xFE[\0a\0]\0", 8);
    // Each refused input must come with a reason and an empty document.
    for (const QByteArray &bytes : {binary, oversized, utf16}) {
        const auto result = IniDocument::parse(bytes);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_TRUE(result.document.isEmpty());
    }
}

TEST(IniDocument, UndecodableLinesAreIgnoredAndKeptVerbatim)
{
    // "\x81\x20" is not GBK: the line cannot be read, the rest of the file still can.
    const QByteArray text("[a]\r\nbad=\x81\x20x\r\nk=1\r\n");
    auto result = IniDocument::parse(text);
    ASSERT_TRUE(result.error.isEmpty());
    EXPECT_EQ(result.undecodableLines, 1);
    EXPECT_EQ(result.document.value(u"a", u"bad"), std::nullopt);
    EXPECT_EQ(result.document.value(u"a", u"k"), QString("1"));
    // Editing another key leaves the undecodable line's bytes as they were in the output.
    result.document.setValue(u"a", u"k", u"2");
    EXPECT_EQ(result.document.toBytes(), QByteArray("[a]\r\nbad=\x81\x20x\r\nk=2\r\n"));
}

TEST(IniDocument, UnchangedTextRoundTripsByteForByte)
{
    // Mixed endings, runs of blank lines, a missing final newline, text before any section and an
    // empty file must all come back unchanged.
    const QByteArray texts[] = {
        gbk("; 看板设置\r\n[system]\r\nGrid_Left = 80 \r\n\r\n[title1]\r\nFontName=楷体_GB2312\r\n"),
        "[a]\nk=1\n\n\n[b]\r\nx=y",
        "no section line\n[a]\n k = v \n",
        "",
    };
    for (const QByteArray &text : texts)
        EXPECT_EQ(parseOk(text).toBytes(), text);
}

struct EditCase
{
    const char *name;
    QByteArray before;
    const char *section;
    const char *key;
    const char *value;
    QByteArray after;
};

TEST(IniDocument, EditsTouchOnlyTheirLine)
{
    // Each case gives the exact output bytes. Inserted lines take the document's ending, and a
    // last line without one gains it.
    const EditCase cases[] = {
        {"replace keeps ending", "[a]\r\nk=1\r\nj=2\r\n", "a", "k", "5", "[a]\r\nk=5\r\nj=2\r\n"},
        {"replace writes key as passed", "[SYSTEM]\ngrid_left=1\n", "system", "Grid_Left", "300",
         "[SYSTEM]\nGrid_Left=300\n"},
        {"append to section before blank lines", "[a]\nk=1\n\n[b]\nx=1\n", "a", "j", "2",
         "[a]\nk=1\nj=2\n\n[b]\nx=1\n"},
        {"append to last section", "[a]\nk=1\n", "a", "j", "2", "[a]\nk=1\nj=2\n"},
        {"append after last line without newline", "[a]\nk=1", "a", "j", "2", "[a]\nk=1\nj=2\n"},
        {"new section at end", "[a]\r\nk=1\r\n", "b", "j", "2", "[a]\r\nk=1\r\n[b]\r\nj=2\r\n"},
        {"new file uses CRLF", "", "a", "k", "v", "[a]\r\nk=v\r\n"},
        {"first of repeated sections", "[a]\nk=1\n[A]\nk=2\n", "A", "k", "9", "[a]\nk=9\n[A]\nk=2\n"},
        {"line breaks in a value become blanks", "[a]\n", "a", "k", "x\r\n[b]\ny=1", "[a]\nk=x [b] y=1\n"},
    };
    for (const auto &c : cases) {
        IniDocument doc = parseOk(c.before);
        doc.setValue(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        EXPECT_EQ(doc.toBytes(), c.after) << c.name;
    }
}

TEST(IniDocument, ChineseValuesAreWrittenAsGbk)
{
    IniDocument doc;
    // A new document uses GBK and CRLF endings.
    doc.setValue(u"system", u"title1", QString::fromUtf8("青岚生产看板"));
    EXPECT_EQ(doc.toBytes(), "[system]\r\n" + gbk("title1=青岚生产看板") + "\r\n");
    EXPECT_EQ(parseOk(doc.toBytes()).value(u"SYSTEM", u"TITLE1"), QString::fromUtf8("青岚生产看板"));
    // Characters outside GBK survive through GB18030's four-byte forms.
    doc.setValue(u"system", u"title2", QString::fromUtf8("😀"));
    EXPECT_EQ(parseOk(doc.toBytes()).value(u"system", u"title2"), QString::fromUtf8("😀"));
}

TEST(IniDocument, Utf8FileStaysUtf8)
{
    IniDocument doc = parseOk("\xEF\xBB\xBF[a]\nk=1\n");
    doc.setValue(u"a", u"t", QString::fromUtf8("宋体"));
    EXPECT_EQ(doc.toBytes(), "\xEF\xBB\xBF[a]\nk=1\nt=\xE5\xAE\x8B\xE4\xBD\x93\n");

    // There is no mark, but the bytes are valid UTF-8 with non-ASCII content, so they are read and
    // written back as UTF-8 without a mark being added.
    IniDocument noMark = parseOk("[a]\nk=\xE6\xA8\xA1\n");
    noMark.setValue(u"a", u"t", QString::fromUtf8("宋体"));
    EXPECT_EQ(noMark.toBytes(), "[a]\nk=\xE6\xA8\xA1\nt=\xE5\xAE\x8B\xE4\xBD\x93\n");
}

TEST(IniDocument, NamesTheFormatCannotHoldAreRefused)
{
    IniDocument doc;
    EXPECT_THROW(doc.setValue(u"", u"k", u"v"), IniNameError);
    EXPECT_THROW(doc.setValue(u"a]b", u"k", u"v"), IniNameError);
    EXPECT_THROW(doc.setValue(u"a\nb", u"k", u"v"), IniNameError);
    EXPECT_THROW(doc.setValue(u"a", u"k=x", u"v"), IniNameError);
    EXPECT_THROW(doc.setValue(u"a", u"[k", u"v"), IniNameError);
    EXPECT_THROW(doc.setValue(u"a", u";k", u"v"), IniNameError);
    EXPECT_THROW(doc.setValue(u"a", u" ", u"v"), IniNameError);
    // Every refused call throws before any line is added.
    EXPECT_TRUE(doc.isEmpty());
}

TEST(IniDocument, ListsNamesInFileOrder)
{
    // The repeated section [B] and the key Z, which repeats z in other case, are each listed once;
    // the comment line is not a key.
    const IniDocument doc = parseOk("[b]\nz=1\ny=2\nZ=3\n;c=4\n[a]\n[B]\nw=5\n");
    // Order follows the file, not the alphabet.
    EXPECT_EQ(doc.sectionNames(), QStringList({"b", "a"}));
    EXPECT_EQ(doc.keyNames(u"B"), QStringList({"z", "y"}));
    EXPECT_TRUE(doc.hasSection(u"A"));
    EXPECT_FALSE(doc.hasSection(u"c"));
}

} // namespace
