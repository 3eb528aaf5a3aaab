#pragma once
// The two fixed login passwords of the board session, shared by the server and every client.
// This is the only place they are written down.

#include "wire/vocabulary.h" // the login names these passwords go with

namespace qlkb::wire {

// Sent by the board client (kBoardApplication) and checked by the server.
inline constexpr char kBoardPassword[] = "Qlkb!2016";
// Accepted for kAdminApplication with user kAdminUser.
inline constexpr char kAdminPassword[] = "Qlad@2016";

} // namespace qlkb::wire
