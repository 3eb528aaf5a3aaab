#pragma once
// The two fixed login passwords of the board session, shared by the server and every client.
// This is the only place they are written down.

namespace qlkb::wire {

// Sent by the board client (application "ShowClient") and checked by the server.
inline constexpr char kBoardPassword[] = "Qlkb!2016";
// Accepted for application "AdminClient" with user "admin".
inline constexpr char kAdminPassword[] = "Qlad@2016";

inline constexpr char kBoardApplication[] = "ShowClient";
inline constexpr char kBoardVersion[] = "0.1";
inline constexpr char kBoardUser[] = "0";
inline constexpr char kAdminApplication[] = "AdminClient";
inline constexpr char kAdminUser[] = "admin";

} // namespace qlkb::wire
