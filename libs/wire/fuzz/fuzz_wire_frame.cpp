// Feeds arbitrary bytes to the frame decoder as a stream, in two chunks, and re-encodes every message
// that decodes: a decoded message must encode to a frame that decodes to the same message. A second
// decoder weighs every answer before building it, as the board's client does: it refuses the answers of
// odd request ids, and what it was told of an answer it built must cover what that answer holds.
#include "wire/codec.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace qlkb::wire;

void checkRoundTrip(const Message &message)
{
    FrameDecoder again;
    again.append(encodeFrame(message));
    auto copy = again.next();
    if (!copy || !(*copy == message))
        std::abort();
}

// A lower bound of the memory a decoded answer holds; -1 for a message that is no answer the
// admission weighs.
qint64 heldBytes(const Message &message)
{
    if (const auto *blob = std::get_if<BlobResult>(&message))
        return blob->data.size();
    if (const auto *piece = std::get_if<BlobPiece>(&message))
        return piece->data.size();
    const auto *batch = std::get_if<RowBatch>(&message);
    if (!batch)
        return -1;
    qint64 held = 0;
    for (const Row &row : batch->rows) {
        held += qint64(sizeof(Row));
        for (const Value &v : row)
            held += qint64(sizeof(Value)) + v.textValue().size() * 2 + v.bytesValue().size();
    }
    return held;
}

void decodeWhole(const QByteArray &input, qsizetype split)
{
    FrameDecoder decoder;
    decoder.append(input.left(split));
    for (int pass = 0; pass < 2; ++pass) {
        while (auto message = decoder.next())
            checkRoundTrip(*message);
        if (pass == 0)
            decoder.append(input.mid(split));
    }
}

void decodeWeighed(const QByteArray &input, qsizetype split)
{
    FrameDecoder decoder;
    qint64 told = -1; // what the admission was told of the answer it last took
    decoder.setAdmission([&told](quint32 requestId, qint64 decodedBytes) {
        if (decodedBytes < 0)
            std::abort();
        told = decodedBytes;
        return requestId % 2 == 0;
    });
    decoder.append(input.left(split));
    for (int pass = 0; pass < 2; ++pass) {
        while (auto frame = decoder.nextFrame()) {
            if (const auto *refused = std::get_if<RefusedAnswer>(&*frame)) {
                if (refused->requestId % 2 == 0 || refused->decodedBytes != told)
                    std::abort();
                continue;
            }
            const Message &message = std::get<Message>(*frame);
            checkRoundTrip(message);
            const qint64 held = heldBytes(message);
            if (held >= 0 && told < held)
                std::abort();
            told = -1;
        }
        if (pass == 0)
            decoder.append(input.mid(split));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.isEmpty() ? 0 : static_cast<qsizetype>(data[0]) % (input.size() + 1);
    decodeWhole(input, split);
    decodeWeighed(input, split);
    return 0;
}
