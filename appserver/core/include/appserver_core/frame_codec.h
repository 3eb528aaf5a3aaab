#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qlkb::appserver {

// TCP frames of the mobile API: a 4-byte big-endian length of what follows, a flags byte (0 plain JSON,
// 1 zlib-compressed JSON) and the payload. Pure functions; thread-safe.
inline constexpr std::size_t kFrameHeaderBytes = 5;
// The longest JSON text a frame carries once inflated.
inline constexpr std::size_t kMaxFrameJsonBytes = 16u * 1024 * 1024;
// The longest `length` field: flags byte plus the largest payload.
inline constexpr std::uint32_t kMaxFrameLength = kMaxFrameJsonBytes + 1;
// JSON texts longer than this are compressed by the sender.
inline constexpr std::size_t kCompressMoreThan = 1024;

inline constexpr std::uint8_t kFlagPlain = 0;
inline constexpr std::uint8_t kFlagZlib = 1;

// The frame for a JSON text: compressed when longer than kCompressMoreThan bytes.
QByteArray encodeFrame(const QByteArray &json);

// The `length` field of a frame's first four bytes, or nullopt when it is outside 1..kMaxFrameLength
// (the caller must not wait for the rest of such a frame).
std::optional<std::uint32_t> frameLength(const unsigned char header[4]) noexcept;

// The JSON text of a frame's flags byte and payload (what follows the length field). Throws FrameError
// for an unknown flag, a corrupt zlib stream, one with bytes after its end, or one that inflates past
// kMaxFrameJsonBytes (inflated piece by piece: a small bomb never takes more than the limit).
QByteArray decodeFrameBody(const QByteArray &body);

// zlib inflate of `data` into at most maxBytes; throws FrameError as above.
QByteArray inflateLimited(const QByteArray &data, std::size_t maxBytes);

class FrameError : public std::exception
{
public:
    explicit FrameError(std::string message) : m_message(std::move(message)) {}
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

} // namespace qlkb::appserver
