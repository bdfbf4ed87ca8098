/* The floor of a paced upgrade: the frames of one device's upgrade (the start, a write per
 * 512-byte block, a verify per block, the reset), each sent on a raw socket, followed by the
 * pause and the read of its acknowledgement, and nothing else. What it costs in CPU is what
 * any tool must pay on this machine for the same wire traffic.
 *
 *   pace_floor --interface IF --device MAC --image FILE --segment HHHH [--pace-ms N]
 *              [--type 0000|8888]
 *
 * Prints one JSON line: ok, framesSent, resends, seconds. Runs only on a veth end inside a
 * named network namespace (a lab). Single-threaded. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <linux/filter.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "../common/raw_link.h"

enum { kHeader = 24, kBlock = 512, kShortFrame = 64, kTries = 60, kUnitMs = 990 };
enum { kStart = 1, kWrite = 2, kReset = 3, kVerify = 4 };

struct frame_fields {
  uint16_t command, seq, offset, segment;
};

static struct {
  int fd;
  uint8_t own[6], device[6];
  uint16_t type;
  long pace_ms;
  unsigned resends;
  unsigned sent;
} g;

static double now_s(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void put16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

static uint16_t get16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

/* Builds the frame as the tool does: the header, the block, commands without data padded
 * to the shortest Ethernet frame. */
static size_t build(uint8_t* out, const struct frame_fields* f, const uint8_t* data, size_t n) {
  memcpy(out, g.device, 6);
  memcpy(out + 6, g.own, 6);
  out[12] = (uint8_t)(g.type >> 8);
  out[13] = (uint8_t)g.type;
  put16(out + 14, f->command);
  put16(out + 16, f->seq);
  put16(out + 18, f->offset);
  put16(out + 20, f->segment);
  put16(out + 22, (uint16_t)n);
  if (n) memcpy(out + kHeader, data, n);
  size_t total = kHeader + n;
  if (!data && total < kShortFrame) {
    memset(out + total, 0, kShortFrame - total);
    total = kShortFrame;
  }
  return total;
}

/* An acknowledgement of `f`: the same command and fields echoed, a status of 0. */
static int acknowledges(const uint8_t* r, ssize_t n, const struct frame_fields* f) {
  return n >= kHeader + 2 && get16(r + 14) == f->command && get16(r + 16) == f->seq &&
         get16(r + 18) == f->offset && get16(r + 20) == f->segment && get16(r + 24) == 0;
}

/* Sends the frame, pauses, and reads until its acknowledgement comes; re-sends after the
 * protocol's time-out, at most kTries times. 1 when acknowledged. */
static int exchange(const struct frame_fields* f, const uint8_t* data, size_t n, int units) {
  uint8_t tx[kHeader + kBlock], rx[2048];
  const size_t len = build(tx, f, data, n);
  const struct timespec pause = {g.pace_ms / 1000, (g.pace_ms % 1000) * 1000000L};
  for (int tries = 0; tries < kTries; ++tries) {
    if (tries) ++g.resends;
    if (send(g.fd, tx, len, 0) != (ssize_t)len) {
      perror("pace_floor: send");
      return 0;
    }
    ++g.sent;
    nanosleep(&pause, NULL);
    const double deadline = now_s() + units * kUnitMs / 1000.0;
    for (;;) {
      int wait_ms = (int)((deadline - now_s()) * 1000);
      if (wait_ms < 0) break;
      struct pollfd p = {.fd = g.fd, .events = POLLIN};
      if (poll(&p, 1, wait_ms) <= 0) break;
      ssize_t got = recv(g.fd, rx, sizeof rx, 0);
      if (got > 0 && acknowledges(rx, got, f)) return 1;
    }
  }
  return 0;
}

static uint8_t* load(const char* path, size_t* size) {
  FILE* in = fopen(path, "rb");
  if (!in) return NULL;
  fseek(in, 0, SEEK_END);
  long n = ftell(in);
  fseek(in, 0, SEEK_SET);
  uint8_t* buf = n > 0 ? malloc((size_t)n) : NULL;
  if (buf && fread(buf, 1, (size_t)n, in) != (size_t)n) {
    free(buf);
    buf = NULL;
  }
  fclose(in);
  *size = buf ? (size_t)n : 0;
  return buf;
}

/* The device address after a block, as the tool advances it: offsets stay below 16. */
static void advance(struct frame_fields* f) {
  uint16_t off = (uint16_t)(f->offset + kBlock);
  f->segment = (uint16_t)(f->segment + (off >> 4));
  f->offset = (uint16_t)(off & 15);
}

/* One pass over the image with `command`, from segment `segment`; the sequence number
 * goes on from *seq. */
static int pass(uint16_t command, uint16_t segment, uint16_t* seq, const uint8_t* img,
                size_t size) {
  struct frame_fields f = {command, 0, 0, segment};
  for (size_t pos = 0; pos < size; pos += kBlock) {
    if (pos) advance(&f);
    f.seq = ++*seq;
    const size_t n = size - pos < kBlock ? size - pos : kBlock;
    if (!exchange(&f, img + pos, n, command == kWrite ? 2 : 1)) return 0;
  }
  return 1;
}

static int usage(void) {
  fprintf(stderr,
          "usage: pace_floor --interface IF --device MAC --image FILE --segment HHHH "
          "[--pace-ms N] [--type 0000|8888]\n");
  return 2;
}

int main(int argc, char** argv) {
  const char *ifname = NULL, *image = NULL, *device = NULL;
  unsigned long segment = 0x1000;
  g.pace_ms = 20;
  g.type = 0x0000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--interface"))
      ifname = argv[i + 1];
    else if (!strcmp(argv[i], "--device"))
      device = argv[i + 1];
    else if (!strcmp(argv[i], "--image"))
      image = argv[i + 1];
    else if (!strcmp(argv[i], "--segment"))
      segment = strtoul(argv[i + 1], NULL, 16);
    else if (!strcmp(argv[i], "--pace-ms"))
      g.pace_ms = strtol(argv[i + 1], NULL, 10);
    else if (!strcmp(argv[i], "--type"))
      g.type = (uint16_t)strtoul(argv[i + 1], NULL, 16);
    else
      return usage();
  }
  if (argc % 2 == 0 || !ifname || !image || !device || !raw_link_parse_mac(device, g.device) ||
      g.pace_ms < 0 || segment > 0xFFFF || (g.type != 0x0000 && g.type != 0x8888))
    return usage();
  size_t size;
  uint8_t* img = load(image, &size);
  if (!img) {
    fprintf(stderr, "pace_floor: cannot read %s\n", image);
    return 2;
  }
  /* Only the device's frames under our type field wake the loop, as the tool's capture
   * filter would let them through. */
  const uint32_t mac_hi =
      (uint32_t)g.device[0] << 24 | g.device[1] << 16 | g.device[2] << 8 | g.device[3];
  const uint32_t mac_lo = (uint32_t)g.device[4] << 8 | g.device[5];
  const struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 12), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, g.type, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 6),  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, mac_hi, 0, 3),
      BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 10), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, mac_lo, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, 0xFFFF),      BPF_STMT(BPF_RET | BPF_K, 0),
  };
  char why[256];
  g.fd = raw_link_open(ifname, filter, sizeof filter / sizeof filter[0], g.own, why, sizeof why);
  if (g.fd < 0) {
    fprintf(stderr, "pace_floor: %s\n", why);
    return 3;
  }
  const double t0 = now_s();
  uint16_t seq = (uint16_t)((uint64_t)(t0 * 1000) & 0xFFFF);
  struct frame_fields start = {kStart, seq, 0, 0}, reset = {kReset, 0, 0, 0};
  int ok = exchange(&start, NULL, 0, 1) && pass(kWrite, (uint16_t)segment, &seq, img, size) &&
           pass(kVerify, (uint16_t)segment, &seq, img, size) && exchange(&reset, NULL, 0, 1);
  printf("{\"ok\": %s, \"framesSent\": %u, \"resends\": %u, \"seconds\": %.3f}\n",
         ok ? "true" : "false", g.sent, g.resends, now_s() - t0);
  free(img);
  close(g.fd);
  return ok ? 0 : 1;
}
