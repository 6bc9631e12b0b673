#pragma once

// For the life of the object, the calling thread meets file permission bits as any user does,
// root included: root reads and writes past them only through the capabilities
// CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, which are taken out of the thread's effective set
// and put back at the end. Only open() and the like are bound; access() still answers as root
// (it looks at the permitted set), and so do processes the thread starts.
//
//     PermissionBitsBind bind;
//     ASSERT_TRUE(bind.ok()) << bind.problem();

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quorrel::test {

class PermissionBitsBind {
public:
    PermissionBitsBind() {
        if (::geteuid() != 0)
            return; // the bits bind already
        if (!get(saved_)) {
            problem_ = std::string("capget: ") + std::strerror(errno);
            return;
        }
        Capabilities bound = saved_;
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            bound.data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        if (!set(bound)) {
            problem_ = std::string("capset: ") + std::strerror(errno);
            return;
        }
        dropped_ = true;
    }
    ~PermissionBitsBind() {
        if (dropped_)
            set(saved_);
    }
    PermissionBitsBind(const PermissionBitsBind &) = delete;
    PermissionBitsBind &operator=(const PermissionBitsBind &) = delete;

    bool ok() const { return problem_.empty(); }
    const std::string &problem() const { return problem_; }

private:
    struct Capabilities {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    };
    // Raw system calls: libcap is not among the build's packages for two calls.
    static bool get(Capabilities &caps) { return ::syscall(SYS_capget, &caps.header, caps.data) == 0; }
    static bool set(Capabilities &caps) { return ::syscall(SYS_capset, &caps.header, caps.data) == 0; }

    Capabilities saved_;
    bool dropped_ = false;
    std::string problem_;
};

} // namespace quorrel::test
