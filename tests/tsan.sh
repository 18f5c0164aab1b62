#!/bin/sh
# The threaded tests under ThreadSanitizer: the language monitor against
# the simulated printer (its own thread), the clock pump, the spooler's
# port monitor, printer-data requests to the language monitor beside a
# job, the printer records and forms kept between calls, the spool
# side's hand-off to its parser thread and the model kept for the process, lent to threads in parallel, with the defaults built
# from it, the INI files read in parallel with writes, the registry's
# reads kept between commits, the watches of looked-up paths and modules
# found again by their paths.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-tsan"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DORVU_TSAN=ON >/dev/null
cmake --build "$build" --target langmon_test langmon_back_test win_spooler_test ORVULM ORVUSRM spool_test \
  core_devmode_test win_kernel_test win_registry_test
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
"$build/bin/langmon_test"
"$build/bin/langmon_back_test"
ORVU_BUILD_BIN="$build/bin" "$build/bin/win_spooler_test" --gtest_filter='PortMon*:JobQueue*:FaultMatrix*:PortData*:KeptRecords*'
"$build/bin/spool_test" --gtest_filter='SpoolTest.*:UmJobTest.*:CtlRecTest.OnlyTheFirstStartPage*'
"$build/bin/core_devmode_test" --gtest_filter='CdddCache.*:KeptDefaults.*'
"$build/bin/win_kernel_test" --gtest_filter='ProfileTest.*:PathWatchTest.*:ModuleTest.Concurrent*'
"$build/bin/win_registry_test" --gtest_filter='StoreTest.*'
