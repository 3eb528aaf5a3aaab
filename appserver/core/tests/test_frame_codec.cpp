#include "appserver_core/frame_codec.h"

#include <gtest/gtest.h>

using namespace qlkb::appserver;

namespace {

// A zlib stream of `data` (Qt's compressed form without its length prefix).
QByteArray zlibOf(const QByteArray &data)
{
    return qCompress(data, 9).mid(4);
}

QByteArray body(std::uint8_t flags, const QByteArray &payload)
{
    return QByteArray(1, static_cast<char>(flags)) + payload;
}

} // namespace

TEST(FrameCodec, CompressesOnlyAboveTheThreshold)
{
    for (const int size : {0, 1, 1024, 1025, 100 * 1024}) {
        const QByteArray json(size, 'a');
        const QByteArray frame = encodeFrame(json);
        const auto length = frameLength(reinterpret_cast<const unsigned char *>(frame.constData()));
        ASSERT_TRUE(length);
        EXPECT_EQ(*length, static_cast<std::uint32_t>(frame.size() - 4));
        EXPECT_EQ(static_cast<std::uint8_t>(frame.at(4)), size > 1024 ? kFlagZlib : kFlagPlain) << size;
        EXPECT_EQ(decodeFrameBody(frame.mid(4)), json) << size;
    }
}

TEST(FrameCodec, LengthOutsideTheLimitsIsRefusedBeforeReading)
{
    const struct
    {
        unsigned char bytes[4];
        bool ok;
    } cases[] = {{{0, 0, 0, 0}, false},
                 {{0, 0, 0, 1}, true},
                 {{0x01, 0x00, 0x00, 0x01}, true}, // 16 MiB + 1: flags and the largest payload
                 {{0x01, 0x00, 0x00, 0x02}, false},
                 {{0xFF, 0xFF, 0xFF, 0xFF}, false}};
    for (const auto &c : cases)
        EXPECT_EQ(frameLength(c.bytes).has_value(), c.ok);
}

TEST(FrameCodec, BadBodiesGiveErrors)
{
    const QByteArray json = "{\"call\":\"AS_GetProviderNames\"}";
    const QByteArray packed = zlibOf(json);
    const QByteArray cases[] = {
        QByteArray(),                                    // no flags byte
        body(7, json),                                   // unknown flags
        body(kFlagZlib, "not zlib at all"),              // corrupt
        body(kFlagZlib, packed.left(packed.size() - 3)), // cut short
        body(kFlagZlib, packed + "xx"),                  // bytes after the stream
    };
    for (const QByteArray &c : cases)
        EXPECT_THROW(decodeFrameBody(c), FrameError) << c.toHex().toStdString();
    EXPECT_EQ(decodeFrameBody(body(kFlagZlib, packed)), json);
}

TEST(FrameCodec, ZipBombStopsAtTheLimit)
{
    // 64 MiB of zeros pack into about 64 KiB: inflating must stop at the limit, not allocate it all.
    const QByteArray bomb = zlibOf(QByteArray(64 * 1024 * 1024, '\0'));
    ASSERT_LT(bomb.size(), 1024 * 1024);
    EXPECT_THROW(decodeFrameBody(body(kFlagZlib, bomb)), FrameError);
    // Exactly the limit still inflates.
    const QByteArray full(static_cast<qsizetype>(kMaxFrameJsonBytes), ' ');
    EXPECT_EQ(decodeFrameBody(body(kFlagZlib, zlibOf(full))).size(), full.size());
}
