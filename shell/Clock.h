#pragma once
// The time source of the shell's timers, recognisers and telemetry: seconds
// on a monotonic scale whose origin means nothing. The shell reads the
// process's steady clock; tests hand in a clock they move by hand. Reads may
// come from any thread.

namespace zavra::shell {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;
};

// The process's steady clock; one instance serves everybody.
class SteadyClock final : public Clock {
public:
    double Now() const override;
    static const SteadyClock& Instance();
};

}  // namespace zavra::shell
