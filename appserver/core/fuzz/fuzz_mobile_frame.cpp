// Feeds arbitrary bytes to the TCP frame decoder as the server reads them: a length, then the flags and
// payload. Whatever decodes must re-encode to a frame that decodes to the same JSON text, and nothing may
// inflate past the frame limit.
#include "appserver_core/frame_codec.h"

#include <cstdint>
#include <cstdlib>

using namespace qlkb::appserver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    const auto length = frameLength(data);
    if (!length)
        return 0;
    const std::size_t bodySize = std::min<std::size_t>(*length, size - 4);
    const QByteArray body(reinterpret_cast<const char *>(data + 4), static_cast<qsizetype>(bodySize));
    try {
        const QByteArray json = decodeFrameBody(body);
        if (static_cast<std::size_t>(json.size()) > kMaxFrameJsonBytes)
            std::abort();
        const QByteArray frame = encodeFrame(json);
        const auto again = frameLength(reinterpret_cast<const unsigned char *>(frame.constData()));
        if (!again || *again != static_cast<std::uint32_t>(frame.size() - 4))
            std::abort();
        if (decodeFrameBody(frame.mid(4)) != json)
            std::abort();
    } catch (const FrameError &) {
    }
    return 0;
}
