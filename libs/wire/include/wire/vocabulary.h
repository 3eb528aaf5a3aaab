#pragma once
// The fixed words of the board session besides its message types: the coded message ids, the marquee
// broadcast prefix and the login names. The server and every client take them from here.

#include <QtGlobal>

namespace qlkb::wire {

// Ids of coded messages (ClientCodedMessage, ServerCodedMessage). Other ids mean nothing to either side.
namespace coded_message {
// Server to client, at once on every new connection, with text kServerGreetingText; needs no answer.
inline constexpr qint32 kServerGreeting = 90;
inline constexpr char kServerGreetingText[] = "90";
// Board to server after every accepted login, with an empty text; the server ignores it.
inline constexpr qint32 kBoardGreeting = 600;
// Client to server: a new marquee text. The server stores it and broadcasts it to every connection.
inline constexpr qint32 kMarqueeText = 88;
// Server to board: the board switches to its verified-user state.
inline constexpr qint32 kVerifiedUser = 100;
} // namespace coded_message

// A Broadcast whose text starts with this prefix carries a new marquee text: the rest of the text.
inline constexpr char kMarqueeBroadcastPrefix[] = "UM";

// Login names. The board client logs in as kBoardApplication (any user name is accepted, it sends
// kBoardUser), an administration client as kAdminApplication with user kAdminUser. The passwords are in
// wire/passwords.h.
inline constexpr char kBoardApplication[] = "ShowClient";
inline constexpr char kBoardVersion[] = "0.1";
inline constexpr char kBoardUser[] = "0";
inline constexpr char kAdminApplication[] = "AdminClient";
inline constexpr char kAdminUser[] = "admin";
// LoginVerdict text of a refused login.
inline constexpr char kLoginRefusedText[] = "Login refused";

} // namespace qlkb::wire
