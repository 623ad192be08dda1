// In the virtual PC, which has no setcap: gives a file the capability CAP_SYS_RAWIO,
// permitted and effective, as "setcap cap_sys_rawio+ep FILE" does, by writing the
// security.capability attribute the kernel reads at exec (revision 2, little-endian as on
// the PC).
#include <linux/capability.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  vfs_cap_data capability{};
  capability.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
  capability.data[CAP_TO_INDEX(CAP_SYS_RAWIO)].permitted = CAP_TO_MASK(CAP_SYS_RAWIO);
  if (setxattr(argv[1], "security.capability", &capability, XATTR_CAPS_SZ_2, 0) != 0) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
    return 1;
  }
  return 0;
}
