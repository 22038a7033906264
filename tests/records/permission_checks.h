#pragma once
// Read-only files and folders in tests that may run as root, who passes
// every permission check unless the capabilities that let him are dropped.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zorit::test {

// The capabilities that let root write a read-only file or folder and read
// an unreadable one.
inline constexpr unsigned kFileOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

// While it lives, the calling thread is held to the files' permissions like
// any user (nothing changes for one who is not root). Capabilities belong
// to a thread: the thread that opens the files must be the one that made it.
class PermissionChecks {
 public:
  PermissionChecks() {
    if (::geteuid() != 0) return;
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~kFileOverrides;
    dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~PermissionChecks() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
  }
  PermissionChecks(const PermissionChecks&) = delete;
  PermissionChecks& operator=(const PermissionChecks&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// The words to put before a program's own to run it held to the files'
// permissions: a program root starts regains every capability unless its
// bounding set lacks them.
inline std::vector<std::string> UnderPermissionChecks() {
  if (::geteuid() != 0) return {};
  return {"setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"};
}

}  // namespace zorit::test
