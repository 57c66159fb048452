#pragma once
// Runs `call` on this thread without the capabilities that let root ignore file permission
// bits (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so that a folder without write permission
// refuses a removal also when the tests run as root. Capabilities belong to a thread: only
// the calling thread is affected, and only its effective set, which is restored afterwards.
// For a user without these capabilities it simply runs `call`.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>

inline void withoutFileOverride(const std::function<void()> &call)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    const bool known = ::syscall(SYS_capget, &header, data) == 0;
    const __u32 before = data[0].effective;
    if (known) {
        data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ::syscall(SYS_capset, &header, data);
    }
    const auto restore = [&] {
        if (!known)
            return;
        data[0].effective = before;
        ::syscall(SYS_capset, &header, data);
    };
    try {
        call();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}
