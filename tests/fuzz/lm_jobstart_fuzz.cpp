// The language monitor's readers of outside bytes: the IEEE 1284 device ID
// a printer answers, the first buffer of a job, which the sniffer scans,
// and its last bytes, which decide how the trailer starts.
#include <cstdint>
#include <cstring>
#include <memory>

#include "langmon/lmport.h"

extern "C" DRVEXPORT BOOL WINAPI DllEntryPoint(HINSTANCE, DWORD, LPVOID);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool attached = DllEntryPoint(nullptr, DLL_PROCESS_ATTACH, nullptr);
  (void)attached;
  // Exact-size copies, so a read past the bytes is caught.
  std::unique_ptr<BYTE[]> buf(new BYTE[size ? size : 1]);
  if (size) memcpy(buf.get(), data, size);
  char mdl[40];
  LmParseDeviceId(buf.get(), size, mdl, sizeof mdl);
  if (strlen(mdl) >= sizeof mdl) __builtin_trap();
  LmPortContext c;
  memset(static_cast<void *>(&c), 0, sizeof c);
  c.portKind = PK_OPEN | PK_LOCAL | PK_BIDI;
  strcpy(c.jobIdText, "0341420000000000ABCDEF01");
  LmSniffJobStart(&c, buf.get(), DWORD(size));
  if (c.sniffState != 1 && c.sniffState != 2 && c.sniffState != -1) __builtin_trap();
  char text[1024 + 100];
  LmWriteJobTrailer(text, LM_TRL_LEADIN, &c, c.endName);
  // The same bytes as a job's last ones: how they leave the printer.
  LmDataEndsInPjl(buf.get(), DWORD(size));
  return 0;
}
