/*
 * Frames JSON text for the wire and reads such frames back. encodeFrame writes a four-byte
 * big-endian length, then a flags byte, then the payload. The length counts the flags byte and the
 * payload. The payload is zlib-compressed when the JSON is longer than kCompressMoreThan and
 * compression succeeds. A reader passes the four header bytes to frameLength to learn how many
 * bytes follow. It then hands those bytes, flags byte first, to decodeFrameBody, which returns the
 * JSON text or throws FrameError. inflateLimited bounds the inflated size so a small compressed
 * body cannot grow past kMaxFrameJsonBytes.
 */
#include "appserver_core/frame_codec.h"

#include <zlib.h>

namespace qlkb::appserver {

QByteArray encodeFrame(const QByteArray &json)
{
    QByteArray payload;
    std::uint8_t flags = kFlagPlain;
    // Texts at or under the threshold go plain; if zlib fails, the plain text is sent with
    // kFlagPlain.
    if (static_cast<std::size_t>(json.size()) > kCompressMoreThan) {
        uLongf size = compressBound(static_cast<uLong>(json.size()));
        payload.resize(static_cast<qsizetype>(size));
        if (compress2(reinterpret_cast<Bytef *>(payload.data()), &size,
                      reinterpret_cast<const Bytef *>(json.constData()), static_cast<uLong>(json.size()),
                      Z_DEFAULT_COMPRESSION) == Z_OK) {
            payload.resize(static_cast<qsizetype>(size));
            flags = kFlagZlib;
        } else {
            payload = json;
        }
    } else {
        payload = json;
    }
    // The length includes the flags byte: a 10-byte payload gives length 11, written as bytes 00
    // 00 00 0B.
    const auto length = static_cast<std::uint32_t>(payload.size() + 1);
    QByteArray frame;
    frame.reserve(payload.size() + static_cast<qsizetype>(kFrameHeaderBytes));
    frame.append(static_cast<char>(length >> 24));
    frame.append(static_cast<char>(length >> 16));
    frame.append(static_cast<char>(length >> 8));
    frame.append(static_cast<char>(length));
    frame.append(static_cast<char>(flags));
    frame.append(payload);
    return frame;
}

std::optional<std::uint32_t> frameLength(const unsigned char header[4]) noexcept
{
    const std::uint32_t length = (std::uint32_t(header[0]) << 24) | (std::uint32_t(header[1]) << 16) |
                                 (std::uint32_t(header[2]) << 8) | std::uint32_t(header[3]);
    // Zero is refused because every frame carries at least its flags byte; the upper bound refuses
    // a frame before its body is read.
    if (length < 1 || length > kMaxFrameLength)
        return std::nullopt;
    return length;
}

QByteArray inflateLimited(const QByteArray &data, std::size_t maxBytes)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw FrameError("zlib: cannot start inflating");
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    QByteArray out;
    constexpr std::size_t kChunk = 64 * 1024;
    int status = Z_OK;
    // The output may reach maxBytes + 1 bytes, so going over the limit by a single byte is seen:
    // with maxBytes 100, room never lets out exceed 101.
    while (status != Z_STREAM_END) {
        const std::size_t used = static_cast<std::size_t>(out.size());
        if (used >= maxBytes + 1) {
            inflateEnd(&stream);
            throw FrameError("compressed frame inflates to more than " + std::to_string(maxBytes) + " bytes");
        }
        const std::size_t room = std::min(kChunk, maxBytes + 1 - used);
        out.resize(static_cast<qsizetype>(used + room));
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + used);
        stream.avail_out = static_cast<uInt>(room);
        status = inflate(&stream, Z_NO_FLUSH);
        // Shrinks out to the bytes inflate actually wrote; avail_out is what was left unused of
        // this chunk.
        out.resize(static_cast<qsizetype>(used + room - stream.avail_out));
        if (status == Z_STREAM_END)
            break;
        // Input used up with output space left but no stream end means the data stopped early, as
        // does Z_BUF_ERROR (no progress possible).
        if (status != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0)) {
            inflateEnd(&stream);
            throw FrameError(status == Z_OK || status == Z_BUF_ERROR ? "compressed frame is cut short"
                                                                     : "compressed frame is corrupt");
        }
    }
    // Read before inflateEnd, since the check needs the stream state.
    const bool trailing = stream.avail_in != 0;
    inflateEnd(&stream);
    // The last chunk can reach maxBytes + 1 and end the stream at the same time, so the size is
    // checked again here.
    if (static_cast<std::size_t>(out.size()) > maxBytes)
        throw FrameError("compressed frame inflates to more than " + std::to_string(maxBytes) + " bytes");
    if (trailing)
        throw FrameError("compressed frame has bytes after its end");
    return out;
}

QByteArray decodeFrameBody(const QByteArray &body)
{
    if (body.isEmpty())
        throw FrameError("frame without its flags byte");
    // The first body byte selects plain or zlib; everything after it is the payload.
    const auto flags = static_cast<std::uint8_t>(body.at(0));
    const QByteArray payload = body.mid(1);
    switch (flags) {
    case kFlagPlain:
        if (static_cast<std::size_t>(payload.size()) > kMaxFrameJsonBytes)
            throw FrameError("frame longer than " + std::to_string(kMaxFrameJsonBytes) + " bytes");
        return payload;
    case kFlagZlib:
        return inflateLimited(payload, kMaxFrameJsonBytes);
    default:
        throw FrameError("unknown frame flags " + std::to_string(flags));
    }
}

} // namespace qlkb::appserver
