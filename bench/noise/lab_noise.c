/* Load for a busy LAN: frames that are not for the tool, sent at a steady rate from a
 * lab's devices' end until it is stopped.
 *
 *   lab_noise --interface IF --mode other|junk --rate N [--pc MAC] [--seconds S]
 *
 * other: broadcasts of other protocols, in turn ARP requests, IPv6 all-nodes packets and
 *        LLDP frames.
 * junk:  frames under our type fields, 0x0000 and 0x8888 in turn, half of them broadcast and
 *        half directed to --pc, with header fields that look like acknowledgements, from an
 *        address that is no emulated device's.
 * On SIGINT or SIGTERM (or after S seconds) prints the number of frames sent on stderr.
 * Runs only on a veth end inside a named network namespace (a lab). Single-threaded. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "../common/raw_link.h"

static volatile sig_atomic_t g_stop;
static void on_signal(int sig) {
  (void)sig;
  g_stop = 1;
}

/* Locally administered and outside the lab's device range 0a:4d:71:00:00:kk. */
static const uint8_t kNoiseMac[6] = {0x06, 0x6e, 0x6f, 0x69, 0x73, 0x65};
static const uint8_t kBroadcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

static void put16be(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)(v >> 8);
  p[1] = (uint8_t)v;
}

static void put16le(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

static size_t other_frame(uint8_t* f, unsigned k) {
  memset(f, 0, 128);
  memcpy(f, kBroadcast, 6);
  memcpy(f + 6, kNoiseMac, 6);
  switch (k % 3) {
    case 0: /* ARP who-has 10.77.0.x tell 10.77.0.254 */
      put16be(f + 12, 0x0806);
      put16be(f + 14, 1);
      put16be(f + 16, 0x0800);
      f[18] = 6;
      f[19] = 4;
      put16be(f + 20, 1);
      memcpy(f + 22, kNoiseMac, 6);
      memcpy(f + 28, (uint8_t[]){10, 77, 0, 254}, 4);
      memcpy(f + 38, (uint8_t[]){10, 77, 0, (uint8_t)(1 + k % 200)}, 4);
      return 60;
    case 1: /* IPv6, no next header, to all nodes */
      put16be(f + 12, 0x86DD);
      f[14] = 0x60;
      put16be(f + 18, 26);
      f[20] = 59;
      f[21] = 1;
      f[22] = 0xfe;
      f[23] = 0x80;
      memcpy(f + 32, kNoiseMac, 6);
      f[38] = 0xff;
      f[39] = 0x02;
      f[53] = 1;
      return 14 + 40 + 26;
    default: { /* LLDP: chassis id, port id, time to live, end */
      put16be(f + 12, 0x88CC);
      uint8_t* p = f + 14;
      put16be(p, (1 << 9) | 7);
      p[2] = 4;
      memcpy(p + 3, kNoiseMac, 6);
      p += 9;
      put16be(p, (2 << 9) | 2);
      p[2] = 7;
      p[3] = '1';
      p += 4;
      put16be(p, (3 << 9) | 2);
      put16be(p + 2, 120);
      return 60;
    }
  }
}

static size_t junk_frame(uint8_t* f, unsigned k, const uint8_t* pc) {
  memset(f, 0, 128);
  memcpy(f, (k & 1) ? pc : kBroadcast, 6);
  memcpy(f + 6, kNoiseMac, 6);
  put16be(f + 12, (k & 2) ? 0x8888 : 0x0000);
  put16le(f + 14, (uint16_t)(1 + k % 4)); /* start, write, reset, verify */
  put16le(f + 16, (uint16_t)(k * 2654435761u >> 16));
  put16le(f + 18, (uint16_t)(k & 15));
  put16le(f + 20, 0x1000);
  put16le(f + 22, 2);
  return 64;
}

static int usage(void) {
  fprintf(stderr,
          "usage: lab_noise --interface IF --mode other|junk --rate N [--pc MAC] "
          "[--seconds S]\n");
  return 2;
}

int main(int argc, char** argv) {
  const char *ifname = NULL, *mode = NULL, *pc_text = NULL;
  long rate = 0;
  double seconds = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--interface"))
      ifname = argv[i + 1];
    else if (!strcmp(argv[i], "--mode"))
      mode = argv[i + 1];
    else if (!strcmp(argv[i], "--rate"))
      rate = strtol(argv[i + 1], NULL, 10);
    else if (!strcmp(argv[i], "--pc"))
      pc_text = argv[i + 1];
    else if (!strcmp(argv[i], "--seconds"))
      seconds = strtod(argv[i + 1], NULL);
    else
      return usage();
  }
  const int junk = mode && !strcmp(mode, "junk");
  uint8_t pc[6] = {0};
  if (argc % 2 == 0 || !ifname || !mode || (!junk && strcmp(mode, "other")) || rate < 1 ||
      rate > 1000000 || (junk && (!pc_text || !raw_link_parse_mac(pc_text, pc))))
    return usage();
  char why[256];
  uint8_t own[6];
  int fd = raw_link_open(ifname, NULL, 0, own, why, sizeof why);
  if (fd < 0) {
    fprintf(stderr, "lab_noise: %s\n", why);
    return 3;
  }
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  /* Absolute deadlines: the rate holds whatever each send costs. */
  const long step_ns = 1000000000L / rate;
  struct timespec next, begin;
  clock_gettime(CLOCK_MONOTONIC, &begin);
  next = begin;
  unsigned long sent = 0;
  uint8_t frame[128];
  for (unsigned k = 0; !g_stop; ++k) {
    const size_t len = junk ? junk_frame(frame, k, pc) : other_frame(frame, k);
    if (send(fd, frame, len, 0) == (ssize_t)len) ++sent;
    next.tv_nsec += step_ns;
    while (next.tv_nsec >= 1000000000L) next.tv_nsec -= 1000000000L, ++next.tv_sec;
    if (seconds > 0 &&
        (double)(next.tv_sec - begin.tv_sec) + (double)(next.tv_nsec - begin.tv_nsec) / 1e9 >=
            seconds)
      break;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
  }
  fprintf(stderr, "lab_noise: %lu frames sent\n", sent);
  close(fd);
  return 0;
}
