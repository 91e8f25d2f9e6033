#!/usr/bin/env bash
# The dynamic symbols each library defines are exactly the exports its public
# header declares: C-prefixed names for the two libraries, voxira_ calls for the
# platform layer.
set -euo pipefail
lib1=$1 lib2=$2 platform=$3 include=$4
status=0
check() {
  local lib=$1 header=$2 macro=$3 name=$4
  diff <(grep -o -E "$macro [^(]*\b($name)\(" "$header" | grep -o -E "($name)\(\$" | tr -d '(' | sort) \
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
soname "$platform" libvoxira_platform.so.1
check "$lib1" "$include/voxira1.h" VOXIRA_API 'C[A-Z]+'
check "$lib2" "$include/voxira2.h" VOXIRA_API 'C[A-Z]+'
check "$platform" "$include/platform.h" VOXIRA_PLATFORM_API 'voxira_[a-z_]+'
exit $status
