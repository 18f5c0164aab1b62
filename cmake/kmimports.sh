#!/usr/bin/env bash
# The kernel-mode renderer runs on the graphics engine's services alone:
# every library it needs is the engine or the C and C++ runtime, and every
# symbol it imports is one the engine exports or one of that runtime.
# Usage: kmimports.sh MODULE.so ENGINE.so
set -euo pipefail
module=$1
engine=$2
# The runtime the toolchain links every module against (the sanitizers add theirs).
runtime='^(libc|libm|libstdc\+\+|libgcc_s|ld-linux-x86-64|libasan|libubsan|libtsan|libclang_rt\.[a-z_-]+)(\.so.*|-x86_64\.so.*)$'
status=0
engineName=$(basename "$engine")
while read -r lib; do
  if [ "$lib" != "$engineName" ] && ! [[ $lib =~ $runtime ]]; then
    echo "$module needs $lib, which is neither the engine nor the C library"
    status=1
  fi
done < <(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')

exports=$(mktemp)
trap 'rm -f "$exports"' EXIT
nm -D --defined-only "$engine" | awk '{print $NF}' | sed 's/@.*//' | sort -u > "$exports"
# Versioned imports (name@GLIBC_2.x, @GLIBCXX_..., @CXXABI_..., @GCC_...) come from the runtime.
while read -r sym; do
  case "$sym" in
    *@GLIBC_* | *@GLIBCXX_* | *@CXXABI_* | *@GCC_*) continue ;;
  esac
  if ! grep -qxF "$sym" "$exports"; then
    echo "$module imports $sym, which the engine does not export"
    status=1
  fi
done < <(nm -D --undefined-only "$module" | awk '{print $NF}' | grep -v "^_*gmon_start__$\|^_ITM_\|^__cxa_finalize\|^__asan_\|^__ubsan_\|^__tsan_\|^__sanitizer_\|^__lsan_")
[ $status = 0 ] && echo "$module imports only the engine and the C library"
exit $status
