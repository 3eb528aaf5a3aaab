#pragma once
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace qlkb::server {

// When refused logins hear their verdict. An address hears at most one refusal per delay: the first a
// delay after it came, each one that comes while others of the same address wait a delay after the one
// before it. Other addresses are not held up. Opening many connections at once gets an address no more
// refusals a second than one connection does.
//
// Memory stays bounded: an address is forgotten once none of its refusals waits, at most
// `maxWaitingPerAddress` refusals wait per address and at most `maxAddresses` addresses are tracked. A
// refusal beyond those gets no time (its connection is closed without a verdict).
class RefusalSchedule
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kMaxAddresses = 1024;
    // Five seconds of waiting at the refusal delay of one second, well within the time a connection has
    // to log in.
    static constexpr int kMaxWaitingPerAddress = 5;

    explicit RefusalSchedule(std::chrono::milliseconds delay,
                             std::function<Clock::time_point()> now = &Clock::now,
                             int maxAddresses = kMaxAddresses,
                             int maxWaitingPerAddress = kMaxWaitingPerAddress);

    // The time the refusal of a login from `address`, which came now, is to be answered at; it waits from
    // now on until answered() is called for its address. None when the address has too many refusals
    // waiting or it is new and too many addresses have some.
    std::optional<Clock::time_point> schedule(const QString &address);
    // The earliest waiting refusal of `address` had its time come (whether its connection was still
    // there to hear it or not).
    void answered(const QString &address);

    // Addresses with refusals waiting.
    int addressCount() const { return int(m_addresses.size()); }

private:
    struct Queue
    {
        Clock::time_point last; // the time of the latest refusal scheduled
        int waiting = 0;
    };

    std::chrono::milliseconds m_delay;
    std::function<Clock::time_point()> m_now;
    int m_maxAddresses;
    int m_maxWaitingPerAddress;
    QHash<QString, Queue> m_addresses; // only addresses with refusals waiting
};

} // namespace qlkb::server
