/*
 * Opens the socket in a fixed order: lab check, socket, index and address lookups, filter, bind.
 * Each failure after the check goes through one helper that writes the reason and closes what was
 * opened. The address is written before the last steps, so it may be filled in even when the
 * result is -1.
 */
#include "raw_link.h"

#include <arpa/inet.h>
#include <errno.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lab_guard.h"

static int fail(int fd, char* why, size_t n, const char* what) {
  /* The reason is written before close can overwrite errno. */
  snprintf(why, n, "%s: %s", what, strerror(errno));
  if (fd >= 0) close(fd);
  return -1;
}

int raw_link_open(const char* ifname, const struct sock_filter* filter, unsigned short count,
                  uint8_t mac[6], char* why, size_t n) {
  if (!lab_guard_allows(ifname, why, n)) return -1;
  /* Protocol 0 until bound: nothing is queued before the filter is in place. */
  int fd = socket(AF_PACKET, SOCK_RAW, 0);
  if (fd < 0) return fail(fd, why, n, "socket");
  struct ifreq req;
  memset(&req, 0, sizeof req);
  strncpy(req.ifr_name, ifname, IFNAMSIZ - 1);
  if (ioctl(fd, SIOCGIFINDEX, &req) != 0) return fail(fd, why, n, "interface index");
  /* Copied out now because the next ioctl writes the address into the same union. */
  const int index = req.ifr_ifindex;
  if (ioctl(fd, SIOCGIFHWADDR, &req) != 0) return fail(fd, why, n, "interface address");
  memcpy(mac, req.ifr_hwaddr.sa_data, 6);
  /* Left at 0 without a filter, so the bound socket can send but receives nothing. */
  unsigned short protocol = 0;
  if (count > 0) {
    struct sock_fprog prog = {.len = count, .filter = (struct sock_filter*)filter};
    if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &prog, sizeof prog) != 0)
      return fail(fd, why, n, "attach filter");
    protocol = htons(ETH_P_ALL);
  }
  struct sockaddr_ll at = {.sll_family = AF_PACKET, .sll_protocol = protocol, .sll_ifindex = index};
  if (bind(fd, (struct sockaddr*)&at, sizeof at) != 0) return fail(fd, why, n, "bind");
  return fd;
}

int raw_link_parse_mac(const char* text, uint8_t mac[6]) {
  unsigned v[6];
  char end;
  /* The final %c matches only if text follows the sixth pair: "aa:bb:cc:dd:ee:ff0" converts 7
     items and is refused, as is a short address. The output stays untouched then. */
  if (sscanf(text, "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &end) !=
      6)
    return 0;
  for (int i = 0; i < 6; ++i) mac[i] = (uint8_t)v[i];
  return 1;
}
