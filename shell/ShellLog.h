#pragma once
// The log tag of the shell's own messages: failures the user need not see,
// written where the platform's log would have them, after which the shell
// carries on.

namespace zavra::shell {

inline constexpr const char* kLogTagShell = "zavra_log:shell";

}  // namespace zavra::shell
