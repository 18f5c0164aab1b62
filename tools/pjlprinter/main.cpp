// pjlprinter: the simulated printer, run by hand or from scripts.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "pjlsim.h"

namespace {

// Runs the printer simulator as a command: the arguments fill an options struct, Start opens the
// ports and the printer's own thread, and the script's fault lines are handed to it one by one.
// The main thread then waits for jobs in slices of 200 ms until a signal sets the flag or the
// wanted number is reached, and Stop ends the thread before a storage error is reported. Exit
// status is 2 for wrong arguments, 1 for a failed start, script or store, and 0 otherwise.
volatile sig_atomic_t g_stop = 0;
// A handler may do little more than set such a flag; printing, locking and joining the thread are
// left to main.
void OnSignal(int) { g_stop = 1; }

void Usage(FILE *f) {
  fputs(
      "usage: pjlprinter [--socket PATH] [--tcp PORT] [--out DIR] [--model MDL]\n"
      "                  [--script FILE] [--jobs N]\n"
      "\n"
      "A printer that speaks PJL. It takes jobs on a local socket (the framed\n"
      "device wire of the host's LPT, USB and COM ports) and/or on a TCP port\n"
      "(a raw stream, as a network printer), answers the device-ID request and\n"
      "the PJL queries INFO STATUS, INFO PAGECOUNT, INFO SERVICETAG, INFO CONFIG,\n"
      "INFO VARIABLES and INQUIRE, sends USTATUS DEVICE, JOB and EOJ replies once\n"
      "a job switches them on, and writes every job to DIR/job-<n>.prn.\n"
      "\n"
      "  --socket PATH  listen on a unix socket (port target \"unix:PATH\")\n"
      "  --tcp PORT     listen on 127.0.0.1:PORT (port target \"tcp:127.0.0.1:PORT\")\n"
      "  --out DIR      folder for the jobs received\n"
      "  --model MDL    the MDL of the device ID (default \"Laser Printer M770\")\n"
      "  --script FILE  fault script, one line each, run at start; lines that need\n"
      "                 a cable or a job wait for one:\n"
      "                   accept N    the next write takes at most N bytes\n"
      "                   refuse      the next write takes nothing\n"
      "                   delay MS    the next write is answered MS later\n"
      "                   silent N    the next N device-ID requests get no answer\n"
      "                   split N     replies go in pieces of N bytes\n"
      "                   reply TEXT  back-channel bytes (\\r \\n \\f \\t \\xHH)\n"
      "                   cancel [N]  cancel the running (or next) job, after N bytes\n"
      "                   break N     the cable breaks after N more bytes\n"
      "                   mute        no answers at all after the next job\n"
      "                   model MDL   the MDL of the device ID\n"
      "  --jobs N       exit after N jobs (default: run until interrupted)\n",
      f);
}

}  // namespace

int main(int argc, char **argv) {
  pjlsim::Options o;
  std::string script;
  long maxJobs = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i on only when another argument follows. An option given last without its value gets
    // null, fails its && and falls through to the usage text and status 2.
    auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
    const char *v = nullptr;
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--socket" && (v = next())) {
      o.socketPath = v;
    } else if (a == "--tcp" && (v = next())) {
      // Port 0 lets the system pick a free one, which is printed once the printer runs.
      o.tcpPort = atoi(v);
    } else if (a == "--out" && (v = next())) {
      o.outDir = v;
    } else if (a == "--model" && (v = next())) {
      o.model = v;
    } else if (a == "--script" && (v = next())) {
      script = v;
    } else if (a == "--jobs" && (v = next())) {
      maxJobs = atol(v);
    } else {
      Usage(stderr);
      return 2;
    }
  }
  if (o.socketPath.empty() && o.tcpPort < 0) {
    Usage(stderr);
    return 2;
  }
  o.keepJobs = false;  // they go to --out, or nowhere
  pjlsim::Printer p(o);
  if (!p.Start()) {
    fprintf(stderr, "pjlprinter: %s\n", p.Error().c_str());
    return 1;
  }
  if (!script.empty()) {
    std::ifstream f(script);
    if (!f) {
      fprintf(stderr, "pjlprinter: cannot read %s\n", script.c_str());
      return 1;
    }
    std::string line;
    for (int n = 1; std::getline(f, line); ++n)
      if (!p.RunScriptLine(line)) {
        fprintf(stderr, "pjlprinter: %s:%d: unknown line\n", script.c_str(), n);
        return 1;
      }
  }
  if (p.TcpPort() >= 0) printf("tcp port %d\n", p.TcpPort());
  // Output to a pipe is fully buffered: without the flush, a script reading the port would wait
  // for it until exit.
  fflush(stdout);
  // From here the two signals end the loop instead of the process, so Stop gets to remove the
  // socket path and an unfinished job file.
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  while (!g_stop && (maxJobs < 0 || long(p.JobCount()) < maxJobs)) p.WaitJobs(p.JobCount() + 1, 200);
  p.Stop();
  if (!p.StoreError().empty()) {
    fprintf(stderr, "pjlprinter: %s\n", p.StoreError().c_str());
    return 1;
  }
  return 0;
}
