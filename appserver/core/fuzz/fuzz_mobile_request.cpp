// Feeds arbitrary bytes to the request parsers: as a TCP request's JSON text, as an HTTP body after a
// call segment, and split at '/' as HTTP path segments. They either give a request or throw
// RequestError; the argument readers must do the same for every argument.
#include "appserver_core/mobile_request.h"

#include <cstdint>

using namespace qlkb::appserver;

namespace {

void readArguments(const MobileRequest &request)
{
    for (int i = 0; i < request.arguments.size() + 1; ++i) {
        request.text(i);
        try {
            request.integer(i, 0);
        } catch (const RequestError &) {
        }
        try {
            request.json(i);
        } catch (const RequestError &) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        readArguments(parseTcpRequest(bytes));
    } catch (const RequestError &) {
    }
    try {
        readArguments(parseHttpRequest({QByteArrayLiteral("AS_GetRecords")}, bytes));
    } catch (const RequestError &) {
    }
    try {
        readArguments(parseHttpRequest(bytes.split('/'), {}));
    } catch (const RequestError &) {
    }
    return 0;
}
