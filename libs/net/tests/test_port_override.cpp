// The QLKB_SERVER_PORT override as the server (both modes) and the board read it.
#include "net/port_override.h"

#include <gtest/gtest.h>

using namespace qlkb::net;

namespace {

// One row of the table: the text the variable holds, and the port parsePortOverride must return
// for it, or nullopt where that text must be refused.
struct PortCase
{
    const char *value;
    std::optional<quint16> port;
};

// Blank text gives kDefaultPort, and whitespace around the digits and leading zeros are accepted;
// zero, anything past 65535, signs, inner spaces, trailing letters, a hex prefix and non-ASCII
// digits are refused.
const PortCase kPortCases[] = {
    {"", kDefaultPort},         {"   ", kDefaultPort},    {"9010", quint16(9010)},
    {" 9010\n", quint16(9010)}, {"1", quint16(1)},        {"65535", quint16(65535)},
    {"09010", quint16(9010)},   {"0", std::nullopt},      {"00000", std::nullopt},
    {"65536", std::nullopt},    {"123456", std::nullopt}, {"99999999999999999999", std::nullopt},
    {"-1", std::nullopt},       {"+9010", std::nullopt},  {"9010abc", std::nullopt},
    {"90 10", std::nullopt},    {"0x2331", std::nullopt}, {"abc", std::nullopt},
    {"９０１０", std::nullopt}, // full-width digits
};

TEST(PortOverride, TableOfValues)
{
    for (const PortCase &c : kPortCases) {
        QString error;
        const std::optional<quint16> port = parsePortOverride(QString::fromUtf8(c.value), &error);
        EXPECT_EQ(port, c.port) << "value \"" << c.value << '"';
        // A parsed port leaves the error empty; a refusal writes one fixed message that quotes the
        // value exactly as given.
        if (c.port)
            EXPECT_TRUE(error.isEmpty()) << "value \"" << c.value << '"';
        else
            EXPECT_EQ(error.toStdString(),
                      std::string("QLKB_SERVER_PORT must be a port number 1..65535, not \"") + c.value + '"');
    }
}

TEST(PortOverride, ReadsTheEnvironment)
{
    // Each call reads the variable as it was set just before it, so one test covers a valid value,
    // a bad one and an unset variable.
    qputenv(kPortVariable, "9123");
    EXPECT_EQ(portFromEnvironment(), quint16(9123));
    qputenv(kPortVariable, "none");
    QString error;
    EXPECT_EQ(portFromEnvironment(&error), std::nullopt);
    EXPECT_FALSE(error.isEmpty());
    qunsetenv(kPortVariable);
    EXPECT_EQ(portFromEnvironment(), kDefaultPort);
}

} // namespace
