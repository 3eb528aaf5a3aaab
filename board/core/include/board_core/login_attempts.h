#pragma once
// The attempt rule of the server connection dialog: each press of 确定 is one attempt; a failed
// attempt shows why, and from the third attempt on a failure ends the program.

#include "board_core/board_connection.h"

#include <QStringList>

namespace qlkb::board {

inline constexpr int kMaxLoginAttempts = 3;

class LoginAttempts
{
public:
    void pressed() { ++m_count; }
    int count() const { return m_count; }

    // The warnings to show, in order, after an attempt ended with `outcome`; empty when it succeeded.
    QStringList messagesFor(BoardConnection::Outcome outcome) const;
    // The program ends after those warnings.
    bool endsProgram(BoardConnection::Outcome outcome) const;

private:
    int m_count = 0;
};

} // namespace qlkb::board
