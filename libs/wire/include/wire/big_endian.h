#pragma once
// Big-endian integers in byte buffers, the byte order of every integer on the wire.

#include <QtEndian>

#include <concepts>

namespace qlkb::wire {

// Appends v to `out` (a QByteArray or a std::string) as sizeof(T) big-endian bytes.
template <std::integral T, typename Bytes> void appendBigEndian(Bytes &out, T v)
{
    char bytes[sizeof(T)];
    qToBigEndian(v, bytes);
    out.append(bytes, sizeof(T));
}

// Overwrites the sizeof(T) bytes at `at` with v in big-endian order; they must exist.
template <std::integral T> void writeBigEndian(QByteArray &out, qsizetype at, T v)
{
    qToBigEndian(v, out.data() + at);
}

// The big-endian T in the sizeof(T) bytes at `data`.
template <std::integral T> T readBigEndian(const char *data)
{
    return qFromBigEndian<T>(data);
}

} // namespace qlkb::wire
