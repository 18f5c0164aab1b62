// A stand-in for the document-monitor API: hands out handles and
// identifiers, records every call and keeps a copy of the last job record
// it was given. Built three ways: whole, without ZdmSetZdmDataEx (an older
// monitor) and without a required entry point.
#include <string.h>

#include <string>
#include <vector>

#include "win/windef.h"

namespace {
// Imitates a document monitor through plain globals that the zdmstub_ functions set and read from
// the test's side. The Zdm entry points pass through call(), which logs a short name and fails the
// one call chosen for refusal. Initialising hands out the address of g_token, and the calls that
// deliver data check for that handle before they act. Job records end in keep(), which copies them
// for zdmstub_Record().
std::string g_log;
std::string g_refuse;
std::string g_client = "CLIENT1", g_job = "JOB42";
std::vector<BYTE> g_record;
int g_version = 0;
int g_open = 0;
int g_token;  // handles point here

// Logs before it decides, so a refused call still shows in the log. The name to refuse is the
// short one used here, such as "Init", not the exported one.
bool call(const char *fn) {
  g_log += std::string(fn) + ";";
  return g_refuse != fn;
}

// No buffer size is passed, so the caller's buffer must hold the identifier and its NUL: 8 bytes
// for "CLIENT1".
int copyId(const char *fn, void *h, char *buf, const std::string &id) {
  if (!call(fn) || h != &g_token || !buf) return 0;
  memcpy(buf, id.c_str(), id.size() + 1);
  return 1;
}

// The record's length from its own count, as a monitor would read it.
int keep(const void *rec, int version) {
  const BYTE *b = static_cast<const BYTE *>(rec);
  DWORD count = 0;
  // The count lies at offset 4 in a version 4 record and at offset 0 in a version 3 one.
  memcpy(&count, b + (version == 4 ? 4 : 0), 4);
  // Checked before the count sizes the copy; on refusal the record kept earlier stays.
  if (count > 8) return 0;
  // A fixed part plus one block per counted item: for a count of 2, 600 + 1624 = 2224 bytes in
  // version 4 and 532 + 1320 = 1852 in version 3.
  size_t n = version == 4 ? 600 + 812 * count : 532 + 660 * count;
  g_record.assign(b, b + n);
  g_version = version;
  return 1;
}
}  // namespace

extern "C" {

// Leaves g_open alone, so handles still open from before remain counted.
DRVEXPORT void zdmstub_Reset(void) {
  g_log.clear();
  g_refuse.clear();
  g_client = "CLIENT1";
  g_job = "JOB42";
  g_record.clear();
  g_version = 0;
}
// The pointer holds only until the next logged call or reset changes the string.
DRVEXPORT const char *zdmstub_Log(void) { return g_log.c_str(); }
DRVEXPORT void zdmstub_Refuse(const char *fn) { g_refuse = fn ? fn : ""; }
DRVEXPORT void zdmstub_SetIds(const char *client, const char *job) {
  g_client = client;
  g_job = job;
}
DRVEXPORT int zdmstub_Open(void) { return g_open; }
DRVEXPORT int zdmstub_Version(void) { return g_version; }
// Returns the full size even when nothing was copied, so a caller can ask with a null buffer
// first.
DRVEXPORT DWORD zdmstub_Record(BYTE *out, DWORD cap) {
  if (out && cap >= g_record.size()) memcpy(out, g_record.data(), g_record.size());
  return static_cast<DWORD>(g_record.size());
}

DRVEXPORT void *ZdmInitializeDocMon(DWORD) {
  if (!call("Init")) return nullptr;
  ++g_open;
  return &g_token;
}
DRVEXPORT BOOL ZdmUnInitializeDocMon(void *h) {
  if (!call("UnInit") || h != &g_token) return FALSE;
  --g_open;
  return TRUE;
}
DRVEXPORT BOOL ZdmCreateClientId(void *h, char *buf) { return copyId("ClientId", h, buf, g_client); }
DRVEXPORT BOOL ZdmCreateJobId(void *h, char *buf) { return copyId("JobId", h, buf, g_job); }
DRVEXPORT BOOL ZdmExecDocMon(void *h) { return call("Exec") && h == &g_token; }
// The order matters: the call is logged first, and a refused call or a foreign handle never
// reaches keep().
DRVEXPORT BOOL ZdmSetZdmData(void *h, const void *rec) { return call("SetData") && h == &g_token && keep(rec, 3); }
#ifndef ZDMSTUB_NO_EX
DRVEXPORT BOOL ZdmSetZdmDataEx(void *h, const void *rec) {
  return call("SetDataEx") && h == &g_token && keep(rec, 4);
}
#endif
#ifndef ZDMSTUB_MISSING
DRVEXPORT BOOL ZdmSetGroupStyle(void *, DWORD) { return call("SetGroupStyle"); }
#endif
// From here on the entry points only log and answer; they look at no handle or argument, and the
// status variants leave the caller's DWORD unwritten.
DRVEXPORT BOOL ZdmSetJobId(void *, const char *) { return call("SetJobId"); }
DRVEXPORT BOOL ZdmSetDestinationCount(void *, DWORD) { return call("SetDestinationCount"); }
DRVEXPORT BOOL ZdmSetPortName(void *, const char *) { return call("SetPortName"); }
DRVEXPORT BOOL ZdmSetFriendlyName(void *, const char *) { return call("SetFriendlyName"); }
DRVEXPORT BOOL ZdmSetParamStyle(void *, DWORD) { return call("SetParamStyle"); }
DRVEXPORT BOOL ZdmExecDocMonPreferences(void *) { return call("ExecPreferences"); }
DRVEXPORT BOOL ZdmSetJobDestinations(void *, const void *) { return call("SetJobDestinations"); }
DRVEXPORT BOOL ZdmExecDocMonWithStatus(void *, DWORD *) { return call("ExecWithStatus"); }
DRVEXPORT BOOL ZdmExecDocMonPreferencesWithStatus(void *, DWORD *) { return call("ExecPreferencesWithStatus"); }

}  // extern "C"
