// Feeds arbitrary bytes to the frame decoder as a stream, in two chunks, and re-encodes every message
// that decodes: a decoded message must encode to a frame that decodes to the same message.
#include "wire/codec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    qlkb::wire::FrameDecoder decoder;
    const qsizetype split = input.isEmpty() ? 0 : static_cast<qsizetype>(data[0]) % (input.size() + 1);
    decoder.append(input.left(split));
    for (int pass = 0; pass < 2; ++pass) {
        while (auto message = decoder.next()) {
            qlkb::wire::FrameDecoder again;
            again.append(qlkb::wire::encodeFrame(*message));
            auto copy = again.next();
            if (!copy || !(*copy == *message))
                std::abort();
        }
        if (pass == 0)
            decoder.append(input.mid(split));
    }
    return 0;
}
