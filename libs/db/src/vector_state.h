#pragma once

namespace qlkb::db::detail {

// Marks the upper halves of the processor's vector registers as unused (x86-64 with AVX; elsewhere it
// does nothing). While code that ran before on this thread has left them in use, every SSE instruction
// of the engine (compiled for plain x86-64) waits on them: Qt 6's string hashing, for one, leaves them in
// use on processors with 256-bit AES, and a thread inherits the state of the thread that started it.
// Costs about a nanosecond; called before the engine prepares or steps a statement.
void clearUpperVectorState() noexcept;

// True when the upper halves are marked in use on this thread; false where that cannot be told.
bool upperVectorStateInUse() noexcept;

} // namespace qlkb::db::detail
