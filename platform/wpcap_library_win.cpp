/*
 * Finds the machine's packet library once and keeps its functions in one table for the life of the
 * process. SystemWpcap tries two places in order and stops at the first one LoadWpcapApi accepts;
 * that function resolves the table through Take and hands it over only when no required function
 * is absent. The outcome, table or reason, sits in statics that a once-only call writes and later
 * calls only read.
 */
#include <windows.h>

#include <mutex>

#include "platform/i18n.h"
#include "platform/win_path.h"
#include "platform/wpcap_library.h"

namespace qv {
namespace {

// A module's function as the table's pointer type.
template <class Fn>
bool Take(HMODULE module, const char* name, Fn& to) {
  FARPROC p = GetProcAddress(module, name);
  if (!p) return false;
  // Only the name is looked up; the signature is whatever the field's type says.
  to = reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
  return true;
}

std::string SystemFolder() {
  char dir[MAX_PATH];
  const UINT n = GetSystemDirectoryA(dir, MAX_PATH);
  // Success gives the length without the terminator, a short buffer the size needed and failure 0,
  // so both ends are tested.
  return n > 0 && n < MAX_PATH ? std::string(dir, n) : std::string();
}

}  // namespace

constexpr char kNpcapMissing[] =
    N_("Npcap is not installed (wpcap.dll was not found); get it from %s and install it with "
       "its WinPcap-compatible mode");

std::string NpcapMissingText() { return FillIn(kNpcapMissing, {kNpcapAddress}); }

std::string NpcapMissingTextShown() { return FillIn(Translate(kNpcapMissing), {kNpcapAddress}); }

bool LoadWpcapApi(const std::string& path, WpcapApi& api, std::string& error) {
  const bool bare = path.find_first_of("\\/") == std::string::npos;
  // A full path: its own folder is searched for the library's own helpers (Packet.dll).
  HMODULE module = LoadLibraryExA(
      path.c_str(), nullptr, bare ? LOAD_LIBRARY_SEARCH_SYSTEM32 : LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    error = path + " cannot be loaded: " + Win32ErrorText(GetLastError());
    return false;
  }
  WpcapApi t;
  const char* missing = nullptr;
  // `missing` keeps the first absent name; once it is set, the later lookups are skipped.
  if (!missing && !Take(module, "pcap_create", t.create)) missing = "pcap_create";
  if (!missing && !Take(module, "pcap_set_snaplen", t.setSnaplen)) missing = "pcap_set_snaplen";
  if (!missing && !Take(module, "pcap_set_promisc", t.setPromisc)) missing = "pcap_set_promisc";
  if (!missing && !Take(module, "pcap_set_timeout", t.setTimeout)) missing = "pcap_set_timeout";
  if (!missing && !Take(module, "pcap_activate", t.activate)) missing = "pcap_activate";
  if (!missing && !Take(module, "pcap_close", t.close)) missing = "pcap_close";
  if (!missing && !Take(module, "pcap_datalink", t.datalink)) missing = "pcap_datalink";
  if (!missing && !Take(module, "pcap_compile", t.compile)) missing = "pcap_compile";
  if (!missing && !Take(module, "pcap_setfilter", t.setfilter)) missing = "pcap_setfilter";
  if (!missing && !Take(module, "pcap_freecode", t.freecode)) missing = "pcap_freecode";
  if (!missing && !Take(module, "pcap_next_ex", t.nextEx)) missing = "pcap_next_ex";
  if (!missing && !Take(module, "pcap_sendpacket", t.sendpacket)) missing = "pcap_sendpacket";
  if (!missing && !Take(module, "pcap_geterr", t.geterr)) missing = "pcap_geterr";
  if (!missing && !Take(module, "pcap_breakloop", t.breakloop)) missing = "pcap_breakloop";
  // The result is dropped: the pointer stays null when the function is absent, and callers must
  // test it.
  Take(module, "pcap_set_immediate_mode", t.setImmediateMode);
  if (missing) {
    // `missing` points at a literal, so it outlives the unloaded module.
    FreeLibrary(module);
    error = path + " is not a packet library this program can use (it lacks " + missing + ")";
    return false;
  }
  api = t;
  return true;
}

const WpcapApi* SystemWpcap(std::string& error) {
  static std::once_flag once;
  static WpcapApi api;
  static bool loaded = false;
  static std::string reason;
  std::call_once(once, [] {
    const std::string system = SystemFolder();
    for (const std::string& path : {system + "\\Npcap\\wpcap.dll", std::string("wpcap.dll")}) {
      // Without the system folder the first path would begin at a drive's root,
      // "\Npcap\wpcap.dll", so only the bare name is tried.
      if (system.empty() && path != "wpcap.dll") continue;
      std::string why;
      if (LoadWpcapApi(path, api, why)) {
        loaded = true;
        return;
      }
      // A library that is there but unusable says more than one that is missing.
      if (why.find("lacks") != std::string::npos)
        reason = why + "; install Npcap from " + kNpcapAddress;
    }
    // Reached only when neither place succeeded; a reason naming an absent function is kept.
    if (reason.empty()) reason = NpcapMissingText();
  });
  if (!loaded) {
    error = reason;
    return nullptr;
  }
  return &api;
}

}  // namespace qv
