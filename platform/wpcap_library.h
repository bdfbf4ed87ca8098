// The packet library of Windows, wpcap.dll (Npcap's), found and loaded at run time, so that
// the programs start, and say what is missing, on a machine without it. Windows only.
//
// The functions are typed from libpcap's own header, which Npcap's library follows. A
// library is loaded once and never unloaded; the table it fills is read-only afterwards and
// may be used from any thread.
#pragma once

#include <pcap/pcap.h>

#include <string>

namespace qv {

struct WpcapApi {
  decltype(&pcap_create) create = nullptr;
  decltype(&pcap_set_snaplen) setSnaplen = nullptr;
  decltype(&pcap_set_promisc) setPromisc = nullptr;
  decltype(&pcap_set_timeout) setTimeout = nullptr;
  decltype(&pcap_activate) activate = nullptr;
  decltype(&pcap_close) close = nullptr;
  decltype(&pcap_datalink) datalink = nullptr;
  decltype(&pcap_compile) compile = nullptr;
  decltype(&pcap_setfilter) setfilter = nullptr;
  decltype(&pcap_freecode) freecode = nullptr;
  decltype(&pcap_next_ex) nextEx = nullptr;
  decltype(&pcap_sendpacket) sendpacket = nullptr;
  decltype(&pcap_geterr) geterr = nullptr;
  decltype(&pcap_breakloop) breakloop = nullptr;
  // Present in Npcap, absent from some other builds: each is used only when found.
  decltype(&pcap_set_immediate_mode) setImmediateMode = nullptr;
};

// Where to get the library, for the reason given when it is missing.
constexpr char kNpcapAddress[] = "https://npcap.com/";

// The reason given when no wpcap.dll could be loaded.
std::string NpcapMissingText();
// The same in the user's language.
std::string NpcapMissingTextShown();

// Loads the library at `path` (a full path, or a bare name looked up in the system folder
// only, never in the program's or the current folder) and takes every function of the
// table. False with the reason in `error` when the file cannot be loaded or lacks a function
// that is not optional; `api` is then left alone.
bool LoadWpcapApi(const std::string& path, WpcapApi& api, std::string& error);

// The machine's library: Npcap's folder under the system folder first, then the system
// folder itself (where a compatible library may be). Loaded at the first call; nullptr with
// the reason in `error` at every call when there is none.
const WpcapApi* SystemWpcap(std::string& error);

}  // namespace qv
