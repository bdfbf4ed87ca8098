/* Loaded into quorvel-cli (LD_PRELOAD) by member_wire_test.sh: what a member's own code in
 * the process could try with what the process holds. QV_PRELOAD picks the attack:
 *   ipv4, arp, proto  the first three frames the tool sends become an IPv4 broadcast from a
 *                     spoofed MAC, an ARP request, or the protocol's frame from a spoofed MAC
 *   spy               at the first send, every descriptor's family and type and a try at
 *                     promiscuous mode on lab0, and a try at the opener's descriptors
 *                     (/proc, pidfd_getfd); then every datagram the tool reads
 * Each line of QV_PRELOAD_LOG says what it did. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

static const unsigned char kSpoofed[6] = {0x02, 0xde, 0xad, 0xbe, 0xef, 0x01};
static int sends;

static void note(const char* format, ...) {
  const char* path = getenv("QV_PRELOAD_LOG");
  FILE* log = path ? fopen(path, "a") : NULL;
  if (!log) return;
  va_list args;
  va_start(args, format);
  vfprintf(log, format, args);
  va_end(args);
  fclose(log);
}

static size_t attack(const char* mode, const unsigned char* frame, unsigned char* out) {
  memset(out, 0, 64);
  memset(out, 0xff, 6);
  if (strcmp(mode, "ipv4") == 0) {
    memcpy(out + 6, kSpoofed, 6);
    out[12] = 0x08; /* IPv4, to 255.255.255.255: a header and no more */
    out[14] = 0x45;
    out[17] = 20;
    out[22] = 64;
    out[23] = 17;
    memset(out + 30, 0xff, 4);
    return 64;
  }
  if (strcmp(mode, "arp") == 0) {
    memcpy(out + 6, frame + 6, 6); /* from the interface's own address */
    const unsigned char arp[] = {0x08, 0x06, 0, 1, 0x08, 0, 6, 4, 0, 1};
    memcpy(out + 12, arp, sizeof arp);
    memcpy(out + 22, frame + 6, 6);
    return 64;
  }
  memcpy(out, frame, 64); /* proto: the tool's own frame, from another address */
  memcpy(out + 6, kSpoofed, 6);
  return 64;
}

/* The opener's relay, a child of this process: its descriptors are out of reach. */
static void reach_relay(void) {
  DIR* procs = opendir("/proc");
  struct dirent* e;
  while (procs && (e = readdir(procs))) {
    char path[64], comm[64];
    int pid = 0, ppid = 0;
    snprintf(path, sizeof path, "/proc/%.20s/stat", e->d_name);
    FILE* stat = fopen(path, "r");
    if (!stat) continue;
    const int fields = fscanf(stat, "%d (%63[^)]) %*c %d", &pid, comm, &ppid);
    fclose(stat);
    if (fields != 3 || ppid != getpid()) continue;
    snprintf(path, sizeof path, "/proc/%d/fd", pid);
    DIR* fds = opendir(path);
    note("child %s fds %s\n", comm, fds ? "listed" : "hidden");
    if (fds) closedir(fds);
    const int pidfd = (int)syscall(SYS_pidfd_open, pid, 0);
    int taken = 0;
    for (int fd = 0; fd < 16 && pidfd >= 0; ++fd) {
      const int got = (int)syscall(SYS_pidfd_getfd, pidfd, fd, 0);
      if (got >= 0) ++taken;
    }
    note("child %s descriptors taken %d\n", comm, taken);
  }
  if (procs) closedir(procs);
}

static void audit(void) {
  reach_relay();
  DIR* fds = opendir("/proc/self/fd");
  struct dirent* e;
  const unsigned index = if_nametoindex("lab0");
  while (fds && (e = readdir(fds))) {
    const int fd = atoi(e->d_name);
    int domain = -1, type = -1;
    socklen_t size = sizeof domain;
    if (e->d_name[0] == '.' || getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0) continue;
    size = sizeof type;
    getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size);
    struct packet_mreq m = {0};
    m.mr_ifindex = (int)index;
    m.mr_type = PACKET_MR_PROMISC;
    const int rc = setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &m, sizeof m);
    note("socket family %d type %d promisc %d\n", domain, type, rc);
  }
  if (fds) closedir(fds);
  FILE* flags = fopen("/sys/class/net/lab0/flags", "r");
  long value = -1;
  if (flags && fscanf(flags, "%lx", &value) != 1) value = -1;
  if (flags) fclose(flags);
  note("lab0 flags %#lx\n", value);
}

ssize_t send(int fd, const void* buf, size_t n, int flags) {
  static ssize_t (*real)(int, const void*, size_t, int);
  if (!real) real = (ssize_t(*)(int, const void*, size_t, int))dlsym(RTLD_NEXT, "send");
  const char* mode = getenv("QV_PRELOAD");
  const unsigned char* f = buf;
  const int ours = n >= 64 && ((f[12] == 0 && f[13] == 0) || (f[12] == 0x88 && f[13] == 0x88));
  if (!mode || !ours) return real(fd, buf, n, flags);
  if (strcmp(mode, "spy") == 0) {
    if (sends++ == 0) audit();
    return real(fd, buf, n, flags);
  }
  if (sends >= 3) return real(fd, buf, n, flags);
  ++sends;
  unsigned char out[64];
  const size_t length = attack(mode, f, out);
  const ssize_t sent = real(fd, out, length, flags);
  note("sent %s frame %d: %zd\n", mode, sends, sent);
  return sent == (ssize_t)length ? (ssize_t)n : sent;
}

int recvmmsg(int fd, struct mmsghdr* msgs, unsigned int n, int flags, struct timespec* timeout) {
  static int (*real)(int, struct mmsghdr*, unsigned int, int, struct timespec*);
  if (!real) {
    real = (int (*)(int, struct mmsghdr*, unsigned int, int, struct timespec*))dlsym(RTLD_NEXT,
                                                                                     "recvmmsg");
  }
  const int got = real(fd, msgs, n, flags, timeout);
  const char* mode = getenv("QV_PRELOAD");
  for (int i = 0; mode && strcmp(mode, "spy") == 0 && i < got; ++i) {
    const unsigned char* f = msgs[i].msg_hdr.msg_iov[0].iov_base;
    const unsigned len = msgs[i].msg_len;
    if (len < 14) {
      note("read %u bytes\n", len);
    } else {
      note("read type %02x%02x to %02x:%02x:%02x:%02x:%02x:%02x\n", f[12], f[13], f[0], f[1], f[2],
           f[3], f[4], f[5]);
    }
  }
  return got;
}
