/*
 * Applies two tests in turn: this process's network namespace must be one listed by name, then the
 * driver behind the interface must report itself as veth. The first refusal ends the check, and
 * its reason is the one left for the caller. The order matters because the driver query looks the
 * name up in the namespace just tested.
 */
#include "lab_guard.h"

#include <dirent.h>
#include <errno.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

/* The root namespace is never listed here: only namespaces made by `ip netns add`. */
static int in_named_namespace(char* why, size_t n) {
  struct stat self;
  /* Device and inode number together identify a namespace, whatever path leads to it. */
  if (stat("/proc/self/ns/net", &self) != 0) {
    snprintf(why, n, "cannot read this process's network namespace: %s", strerror(errno));
    return 0;
  }
  DIR* dir = opendir("/run/netns");
  int found = 0;
  /* Without the directory nothing can match, so the answer is a refusal. */
  if (dir) {
    struct dirent* e;
    while (!found && (e = readdir(dir)) != NULL) {
      if (e->d_name[0] == '.') continue;
      char path[512];
      struct stat ns;
      snprintf(path, sizeof path, "/run/netns/%s", e->d_name);
      found = stat(path, &ns) == 0 && ns.st_dev == self.st_dev && ns.st_ino == self.st_ino;
    }
    closedir(dir);
  }
  if (!found) snprintf(why, n, "not inside a named network namespace (ip netns exec NAME ...)");
  return found;
}

static int is_veth(const char* ifname, char* why, size_t n) {
  /* IFNAMSIZ counts the closing NUL; a longer name would be cut below and could match another
     interface. */
  if (ifname == NULL || ifname[0] == '\0' || strlen(ifname) >= IFNAMSIZ) {
    snprintf(why, n, "bad interface name");
    return 0;
  }
  /* The socket only carries the ioctl. */
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    snprintf(why, n, "socket: %s", strerror(errno));
    return 0;
  }
  struct ethtool_drvinfo info = {.cmd = ETHTOOL_GDRVINFO};
  struct ifreq req;
  memset(&req, 0, sizeof req);
  strncpy(req.ifr_name, ifname, IFNAMSIZ - 1);
  req.ifr_data = (char*)&info;
  int rc = ioctl(fd, SIOCETHTOOL, &req);
  /* Saved first, as close may change errno. */
  int err = errno;
  close(fd);
  if (rc != 0) {
    snprintf(why, n, "%s is not a veth interface (%s)", ifname, strerror(err));
    return 0;
  }
  if (strncmp(info.driver, "veth", sizeof info.driver) != 0) {
    snprintf(why, n, "%s is not a veth interface (driver %.32s)", ifname, info.driver);
    return 0;
  }
  return 1;
}

int lab_guard_allows(const char* ifname, char* why, size_t n) {
  return in_named_namespace(why, n) && is_veth(ifname, why, n);
}
