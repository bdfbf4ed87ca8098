/* The check the benchmark senders make before they open a raw socket: they send only on a
 * veth end inside a network namespace that `ip netns add` named (as tools/lab makes them),
 * never on an interface of the machine's own namespace.
 *
 * Plain functions, no state; called once at start-up on the main thread. */
#pragma once

#include <stddef.h>

/* 1 when this process is in a namespace listed under /run/netns and `ifname` is a veth
 * interface there, else 0 with the reason written to `why` (`n` bytes). */
int lab_guard_allows(const char* ifname, char* why, size_t n);
