// Numbers the render requests of one kind so that only the newest one's
// result counts: a result that belongs to an older (or withdrawn) request is
// dropped when it arrives.
#pragma once

#include <cstdint>

class JobSequence {
public:
    using Ticket = std::uint64_t;

    // A new request; it supersedes every earlier one.
    Ticket start()
    {
        newestPending = true;
        return ++newest;
    }

    // A result arrived for ticket: true when it is the newest request's
    // (which is then no longer pending), false when it must be dropped.
    bool finish(Ticket ticket)
    {
        if (ticket != newest || !newestPending) {
            return false;
        }
        newestPending = false;
        return true;
    }

    // Withdraws every outstanding request, so none of their results counts.
    void invalidate()
    {
        ++newest;
        newestPending = false;
    }

    // Whether the newest request's result is still awaited.
    bool pending() const { return newestPending; }
    Ticket newestTicket() const { return newest; }

private:
    Ticket newest = 0;
    bool newestPending = false;
};
