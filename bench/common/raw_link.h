/* A raw packet socket on one lab interface, for the benchmark senders. Opening it makes the
 * lab check first (lab_guard.h): no socket is ever opened outside a lab's namespace.
 *
 * The caller owns the descriptor; single-threaded use. */
#pragma once

#include <stddef.h>
#include <stdint.h>

struct sock_filter;

/* Opens a raw socket on `ifname`, attaches `filter` (`count` instructions; none: it
 * receives nothing) and only then binds it, so no frame that the filter refuses is ever
 * queued. Writes the interface's address to `mac`. Returns the descriptor, or -1 with the
 * reason in `why` (`n` bytes). */
int raw_link_open(const char* ifname, const struct sock_filter* filter, unsigned short count,
                  uint8_t mac[6], char* why, size_t n);

/* Parses "aa:bb:cc:dd:ee:ff" into `mac`; 1 when it is one, else 0. */
int raw_link_parse_mac(const char* text, uint8_t mac[6]);
