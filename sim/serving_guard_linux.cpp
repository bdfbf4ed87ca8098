/*
 * Decides whether an interface may be served by two checks in turn: the process's network
 * namespace must match an entry under /run/netns, then the interface's driver must report itself
 * as veth. The second check runs only if the first passes, so why holds the reason of the one that
 * failed.
 */
#include <dirent.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/serving_guard.h"

namespace qv {
namespace {

constexpr char kNamedNamespaces[] = "/run/netns";

bool InNamedNamespace(std::string& why) {
  struct stat self;
  if (stat("/proc/self/ns/net", &self) != 0) {
    why = std::string("cannot read this process's network namespace: ") + std::strerror(errno);
    return false;
  }
  DIR* dir = opendir(kNamedNamespaces);
  bool found = false;
  if (dir) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      std::string path = std::string(kNamedNamespaces) + "/" + e->d_name;
      struct stat ns;
      // Device and inode together identify a namespace, so an equal pair means this entry is the
      // process's own. An entry that cannot be read is passed over.
      if (stat(path.c_str(), &ns) == 0 && ns.st_dev == self.st_dev && ns.st_ino == self.st_ino) {
        found = true;
        break;
      }
    }
    closedir(dir);
  }
  if (!found) why = "not inside a named network namespace (ip netns exec NAME ...)";
  return found;
}

bool IsVeth(const std::string& ifname, std::string& why) {
  // IFNAMSIZ counts the closing NUL; a longer name would be cut by the copy below and could then
  // match a different interface.
  if (ifname.empty() || ifname.size() >= IFNAMSIZ) {
    why = "bad interface name '" + ifname + "'";
    return false;
  }
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    why = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  ethtool_drvinfo info{};
  info.cmd = ETHTOOL_GDRVINFO;
  ifreq req{};
  std::strncpy(req.ifr_name, ifname.c_str(), IFNAMSIZ - 1);
  req.ifr_data = reinterpret_cast<char*>(&info);
  int rc = ioctl(fd, SIOCETHTOOL, &req);
  // Saved before close, which may overwrite errno.
  int err = errno;
  close(fd);
  if (rc != 0) {
    why = ifname + " is not a veth interface (" + std::strerror(err) + ")";
    return false;
  }
  if (std::strncmp(info.driver, "veth", sizeof info.driver) != 0) {
    why = ifname + " is not a veth interface";
    return false;
  }
  return true;
}

}  // namespace

bool MayServeInterface(const std::string& ifname, std::string& why) {
  return InNamedNamespace(why) && IsVeth(ifname, why);
}

}  // namespace qv
