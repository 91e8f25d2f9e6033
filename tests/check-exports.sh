#!/usr/bin/env bash
# The dynamic symbols each library defines are exactly the exports its public
# header declares.
set -euo pipefail
lib1=$1 lib2=$2 include=$3
status=0
check() {
  local lib=$1 header=$2
  diff <(grep -o -E 'VOXIRA_API [^(]*\b(C[A-Z]+)\(' "$header" | grep -o -E 'C[A-Z]+\($' | tr -d '(' | sort) \
       <(nm -D --defined-only "$lib" | awk '{print $3}' | sort) \
    || { echo "exports of $(basename "$lib") differ from $(basename "$header") (< header, > library)"; status=1; }
}
soname() {
  local lib=$1 want=$2
  local got
  got=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  [ "$got" = "$want" ] || { echo "$(basename "$lib"): SONAME '$got', expected '$want'"; status=1; }
}
soname "$lib1" libvoxira1.so.1
soname "$lib2" libvoxira2.so.1
check "$lib1" "$include/voxira1.h"
check "$lib2" "$include/voxira2.h"
exit $status
