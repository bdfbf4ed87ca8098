/* quorvel-wire: the one program of Quorvel that holds a capability (cap_net_raw, given by
 * the package to the group quorvel). quorvel and quorvel-cli start it with one end of a
 * SOCK_SEQPACKET socket pair as its standard output and an interface name as its argument.
 *
 * It keeps the packet socket to itself and relays the upgrade's frames, nothing more: it
 * binds one Ethernet interface, lets in only the types 0x0000 and 0x8888 addressed to the
 * interface's own MAC or to broadcast (a filter locked in place), sends only frames of
 * those types from the interface's own MAC, of a valid length, and gives up every
 * capability before the first frame. Never promiscuous, never a multicast membership.
 *
 * On the pair: first a status message (an error number, 0 when bound, and the own MAC);
 * then each datagram either way is one frame. When the interface is gone for good, a
 * status message with ENODEV, and the relay exits (the program starts it again). It exits
 * too when the program's end closes. */
#define _GNU_SOURCE /* recvmmsg, sendmmsg */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <stdint.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#define HEADER_BYTES 24 /* the protocol's header: the shortest frame it sends */
#define MAX_FRAME 1514  /* Ethernet's largest frame without its checksum */
#define STATUS_BYTES 10 /* error number (4, host order), own MAC (6) */

static int pair_fd = STDOUT_FILENO;
static int packet = -1;
static int ifindex;
static unsigned char own[6];

static int status(int err) {
  unsigned char msg[STATUS_BYTES];
  int32_t e = err;
  memcpy(msg, &e, 4);
  memcpy(msg + 4, own, 6);
  return send(pair_fd, msg, sizeof msg, MSG_NOSIGNAL) == (ssize_t)sizeof msg ? 0 : -1;
}

static int fail(int err) {
  status(err);
  return 1;
}

static int attach(const struct sock_filter* code, unsigned short n) {
  struct sock_fprog prog = {n, (struct sock_filter*)code};
  return setsockopt(packet, SOL_SOCKET, SO_ATTACH_FILTER, &prog, sizeof prog);
}

static int index_of(const char* name) {
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  strcpy(ifr.ifr_name, name);
  return ioctl(packet, SIOCGIFINDEX, &ifr) == 0 ? ifr.ifr_ifindex : 0;
}

/* Types 0x0000 and 0x8888, to the own MAC or broadcast, cut to MAX_FRAME. */
static int attach_upgrade_filter(void) {
  const uint32_t low = (uint32_t)own[2] << 24 | own[3] << 16 | own[4] << 8 | own[5];
  const uint32_t high = (uint32_t)own[0] << 8 | own[1];
  const struct sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 12),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x0000, 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x8888, 0, 8),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 2),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, low, 0, 2),
      BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, high, 5, 0),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 2),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xffffffff, 0, 2),
      BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xffff, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, 0),
      BPF_STMT(BPF_RET | BPF_K, MAX_FRAME),
  };
  return attach(code, sizeof code / sizeof code[0]);
}

/* Down is not gone (the kernel delivers again once it is up): gone is a socket the kernel
 * unbound, or no interface of the name, or another one. Then the last word. */
static int gone(const char* name) {
  struct sockaddr_ll at;
  socklen_t size = sizeof at;
  if (getsockname(packet, (struct sockaddr*)&at, &size) == 0 && at.sll_ifindex == ifindex &&
      index_of(name) == ifindex)
    return 0;
  status(ENODEV);
  return 1;
}

static int drop_capabilities(void) {
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3];
  memset(none, 0, sizeof none);
  if (syscall(SYS_capset, &header, none) != 0) return -1;
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
}

/* A frame the program may send: ours by type, source and length. */
static int allowed(const unsigned char* f, unsigned n) {
  if (n < HEADER_BYTES || n > MAX_FRAME) return 0;
  if (!((f[12] == 0x00 && f[13] == 0x00) || (f[12] == 0x88 && f[13] == 0x88))) return 0;
  return memcmp(f + 6, own, 6) == 0;
}

/* One call takes a burst of frames either way: a LAN's answers to one broadcast, a frame
 * for each of many devices. */
#define BATCH 64
static unsigned char frames[BATCH][MAX_FRAME];
static struct iovec iov[BATCH];
static struct mmsghdr msgs[BATCH];
static struct sockaddr_ll from[BATCH];

/* Up to BATCH datagrams waiting on `fd` (recvmmsg's answer). */
static int take(int fd) {
  memset(msgs, 0, sizeof msgs);
  for (int i = 0; i < BATCH; ++i) {
    iov[i].iov_base = frames[i];
    iov[i].iov_len = MAX_FRAME;
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
    msgs[i].msg_hdr.msg_name = &from[i];
    msgs[i].msg_hdr.msg_namelen = sizeof from[i];
  }
  return recvmmsg(fd, msgs, BATCH, MSG_DONTWAIT, NULL);
}

/* Datagram i, as taken, becomes the k-th to send on (k <= i). */
static void keep(int k, int i) {
  iov[k].iov_base = frames[i];
  iov[k].iov_len = msgs[i].msg_len;
  memset(&msgs[k].msg_hdr, 0, sizeof msgs[k].msg_hdr);
  msgs[k].msg_hdr.msg_iov = &iov[k];
  msgs[k].msg_hdr.msg_iovlen = 1;
}

int main(int argc, char** argv) {
  /* A closed 0-2 would let a socket opened here take its place. */
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd) return 2;
  }
  int domain = 0, type = 0;
  socklen_t size = sizeof domain;
  if (getsockopt(pair_fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 || domain != AF_UNIX)
    return 2;
  size = sizeof type;
  if (getsockopt(pair_fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_SEQPACKET)
    return 2;
  /* It runs as the member: undumpable, its socket stays out of reach (/proc/PID/fd,
   * pidfd_getfd), as the capability's exec makes it already. */
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return fail(errno);
  if (argc != 2 || argv[1][0] == '\0' || strlen(argv[1]) >= IFNAMSIZ) return fail(EINVAL);
  const char* name = argv[1];

  /* Protocol 0: nothing is queued until the bind, which comes after the filter. */
  packet = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
  if (packet < 0) return fail(errno);
  const struct sock_filter nothing[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
  if (attach(nothing, 1) != 0) return fail(errno);
  ifindex = index_of(name);
  if (ifindex == 0) return fail(ENODEV);
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  strcpy(ifr.ifr_name, name);
  if (ioctl(packet, SIOCGIFHWADDR, &ifr) != 0) return fail(errno);
  if (ifr.ifr_hwaddr.sa_family != ARPHRD_ETHER) return fail(EMEDIUMTYPE);
  memcpy(own, ifr.ifr_hwaddr.sa_data, 6);
  const int one = 1;
  if (attach_upgrade_filter() != 0 ||
      setsockopt(packet, SOL_SOCKET, SO_LOCK_FILTER, &one, sizeof one) != 0)
    return fail(errno);
  /* Our own sends would only be skipped below; older kernels lack the option. */
  setsockopt(packet, SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof one);
  struct sockaddr_ll where;
  memset(&where, 0, sizeof where);
  where.sll_family = AF_PACKET;
  where.sll_protocol = htons(ETH_P_ALL);
  where.sll_ifindex = ifindex;
  if (bind(packet, (struct sockaddr*)&where, sizeof where) != 0) return fail(errno);
  if (drop_capabilities() != 0) return fail(errno);
  /* Room for a LAN's answers to one broadcast while the program is busy. */
  const int room = 4 << 20;
  setsockopt(packet, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  setsockopt(pair_fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  if (status(0) != 0) return 1;

  struct pollfd fds[2] = {{pair_fd, POLLIN, 0}, {packet, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (fds[0].revents) {
      const int n = take(pair_fd);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return 0; /* closed */
      /* A refused frame is dropped: the program checks the same rules before it sends. */
      int kept = 0, closed = 0;
      for (int i = 0; i < n && !(closed = msgs[i].msg_len == 0); ++i) {
        if (!(msgs[i].msg_hdr.msg_flags & MSG_TRUNC) && allowed(frames[i], msgs[i].msg_len))
          keep(kept++, i);
      }
      /* A failed send may be the first word that the interface went. */
      if (kept > 0 && sendmmsg(packet, msgs, kept, MSG_DONTWAIT) < kept && gone(name)) return 0;
      if (closed) return 0;
    }
    if (fds[1].revents & POLLERR) {
      int err = 0;
      size = sizeof err;
      getsockopt(packet, SOL_SOCKET, SO_ERROR, &err, &size);
      if (gone(name)) return 0;
    }
    if (fds[1].revents & POLLIN) {
      const int n = take(packet);
      int kept = 0;
      for (int i = 0; i < n; ++i) {
        if (from[i].sll_pkttype != PACKET_OUTGOING) keep(kept++, i);
      }
      if (kept > 0 && sendmmsg(pair_fd, msgs, kept, MSG_NOSIGNAL) < 0 && errno == EPIPE) return 0;
    }
  }
}
