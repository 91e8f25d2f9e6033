#!/bin/sh
# install-and-build.sh: installs a build tree into a fresh prefix, checks what landed
# where, and builds and runs the examples against that prefix alone, as a project
# outside the tree would: with make and pkg-config, and with find_package.
#
#   install-and-build.sh BUILD SOURCE VERSION LIBDIR INCLUDEDIR BINDIR MANDIR HOST CC CXX
#
# HOST is 1 when the build has the voxira program (and its manual page); CMAKE names the
# cmake to install and configure with (default: the one on the path). Everything is
# written below a temporary directory, which is removed on the way out.
set -eu

build=$1 source=$2 version=$3 libdir=$4 includedir=$5 bindir=$6 mandir=$7 host=$8 cc=$9 cxx=${10}
major=${version%%.*}
cmake=${CMAKE:-cmake}
frame_size="320 240"

work=$(mktemp -d "${TMPDIR:-/tmp}/voxira-package.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
prefix=$work/prefix

failed() {
    echo "package: $*" >&2
    exit 1
}

# Runs a command quietly, showing its output only when it fails.
quietly() {
    log=$work/last.log
    "$@" >"$log" 2>&1 || { cat "$log" >&2; failed "failed: $*"; }
}

quietly "$cmake" --install "$build" --prefix "$prefix"

# The shared objects: the real file, the SONAME link and the link to build against.
for lib in voxira1 voxira2 voxira_platform; do
    real=$prefix/$libdir/lib$lib.so.$version
    [ -f "$real" ] && [ ! -L "$real" ] || failed "$real is missing or not a file"
    [ "$(readlink "$prefix/$libdir/lib$lib.so.$major")" = "lib$lib.so.$version" ] ||
        failed "lib$lib.so.$major does not link to lib$lib.so.$version"
    [ "$(readlink "$prefix/$libdir/lib$lib.so")" = "lib$lib.so.$major" ] ||
        failed "lib$lib.so does not link to lib$lib.so.$major"
    readelf -d "$real" | grep -q "Library soname: \[lib$lib.so.$major\]" ||
        failed "lib$lib.so.$version does not carry the SONAME lib$lib.so.$major"
done

# Every public header and nothing else: the build's internal headers stay behind.
expected=$(cd "$source/include/voxira" && ls ./*.h | sort)
installed=$(cd "$prefix/$includedir/voxira" && ls ./* | sort)
[ "$expected" = "$installed" ] || failed "installed headers differ: $installed"

# They compile from the prefix alone, in C and in C++, without a warning.
{
    for header in $installed; do echo "#include <voxira/${header#./}>"; done
    echo "int voxira_headers_only;"
} >"$work/headers.c"
cp "$work/headers.c" "$work/headers.cpp"
quietly "$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$prefix/$includedir" "$work/headers.c"
quietly "$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$prefix/$includedir" "$work/headers.cpp"

for file in "$libdir/cmake/voxira/voxiraConfig.cmake" "$libdir/cmake/voxira/voxiraConfigVersion.cmake" \
    "$libdir/cmake/voxira/voxiraTargets.cmake" "$libdir/pkgconfig/voxira1.pc" \
    "$libdir/pkgconfig/voxira2.pc" "$libdir/pkgconfig/voxira-platform.pc"; do
    [ -f "$prefix/$file" ] || failed "$file is missing"
done

if [ "$host" = 1 ]; then
    [ -x "$prefix/$bindir/voxira" ] || failed "$bindir/voxira is missing"
    page=$prefix/$mandir/man1/voxira.1
    [ -f "$page" ] || failed "$mandir/man1/voxira.1 is missing"
    if command -v groff >/dev/null 2>&1; then
        warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
        [ -z "$warnings" ] || failed "the manual page does not format cleanly: $warnings"
    fi
fi

# Nothing installed may still look for its libraries in the build or the source tree.
for file in "$prefix/$libdir"/lib*.so.* "$prefix/$bindir"/*; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    paths=$(readelf -d "$file" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
    case ":$paths:" in
    *"$build"* | *"$source"*) failed "$file still searches $paths" ;;
    esac
done

# Checks a frame the examples wrote: an 8-bit BMP of the example's size whose pixels
# are not all the background (palette index 0).
check_frame() {
    bmp=$1
    [ -f "$bmp" ] || failed "$bmp was not written"
    set -- $(od -An -tu4 -j10 -N4 "$bmp") $(od -An -td4 -j18 -N8 "$bmp") $(od -An -tu2 -j28 -N2 "$bmp")
    offset=$1 width=$2 height=$3 depth=$4
    [ "$(head -c 2 "$bmp")" = BM ] || failed "$bmp is not a BMP"
    [ "$width $height" = "$frame_size" ] && [ "$depth" = 8 ] ||
        failed "$bmp is ${width}x$height at $depth bits, not $frame_size at 8"
    size=$((offset + (width + 3) / 4 * 4 * height))
    [ "$(wc -c <"$bmp")" -eq "$size" ] || failed "$bmp is not $size bytes long"
    lit=$(tail -c +$((offset + 1)) "$bmp" | tr -d '\000' | wc -c)
    [ "$lit" -gt 0 ] || failed "$bmp shows only the background"
}

# The examples are copied out of the source tree and built there, against the prefix.
cp -R "$source/examples" "$work/examples"
export LD_LIBRARY_PATH="$prefix/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

# make and pkg-config.
PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" quietly make -C "$work/examples/c-host" CC="$cc"
"$work/examples/c-host/frame" "$work/make.bmp" >"$work/make.out" ||
    failed "the example built by make failed: $(cat "$work/make.out")"
check_frame "$work/make.bmp"
[ "$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --modversion voxira1)" = "$version" ] ||
    failed "pkg-config gives voxira1 a version other than $version"

# find_package, with nothing but the prefix to find it in.
quietly "$cmake" -S "$work/examples/cmake-consumer" -B "$work/consumer" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
grep -q "^voxira_DIR:PATH=$prefix/" "$work/consumer/CMakeCache.txt" ||
    failed "find_package found voxira elsewhere than in $prefix"
quietly "$cmake" --build "$work/consumer"
"$work/consumer/frame" "$work/cmake.bmp" >"$work/cmake.out" ||
    failed "the example built by CMake failed: $(cat "$work/cmake.out")"
check_frame "$work/cmake.bmp"
cmp -s "$work/make.bmp" "$work/cmake.bmp" || failed "the two builds of the example drew different frames"

# The package names its version: its own major version is taken, the next refused.
mkdir "$work/other-major"
cat >"$work/other-major/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(other_major LANGUAGES NONE)
find_package(voxira $major.0 CONFIG REQUIRED)
find_package(voxira $((major + 1)) CONFIG QUIET)
if(voxira_FOUND)
  message(FATAL_ERROR "voxira \${voxira_VERSION} taken for version $((major + 1))")
endif()
EOF
quietly "$cmake" -S "$work/other-major" -B "$work/other-major/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF

# The installed program runs from the prefix, on the prefix's libraries, found with no
# help from the environment.
if [ "$host" = 1 ]; then
    voxira=$prefix/$bindir/voxira
    resolved=$(env -u LD_LIBRARY_PATH ldd "$voxira" | sed -n 's/.*libvoxira1\.so\.[0-9]* => \([^ ]*\).*/\1/p')
    [ -n "$resolved" ] && [ "$(realpath "$resolved")" = "$(realpath "$prefix/$libdir/libvoxira1.so.$major")" ] ||
        failed "the installed voxira loads libvoxira1 from '$resolved'"
    quietly env -u LD_LIBRARY_PATH "$voxira" render -o "$work/voxira.png" --size 64x48
    [ -s "$work/voxira.png" ] || failed "the installed voxira wrote no frame"
    # A model only the importer reads, through the module installed beside the libraries;
    # without the module, one line says so and nothing is written.
    printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >"$work/triangle.obj"
    quietly env -u LD_LIBRARY_PATH "$voxira" render "$work/triangle.obj" -o "$work/triangle.png" --size 64x48
    [ -s "$work/triangle.png" ] || failed "the installed voxira drew no model through its importer"
    module=$prefix/$libdir/voxira/libvoxira_import.so
    mv "$module" "$work/module.so"
    status=0
    env -u LD_LIBRARY_PATH "$voxira" render "$work/triangle.obj" -o "$work/none.png" 2>"$work/none.err" || status=$?
    mv "$work/module.so" "$module"
    [ "$status" = 1 ] && [ ! -e "$work/none.png" ] && [ "$(wc -l <"$work/none.err")" = 1 ] &&
        grep -q "triangle.obj: the model importer cannot be loaded" "$work/none.err" ||
        failed "without its importer the installed voxira said (status $status): $(cat "$work/none.err")"
fi

# The Python module loads the installed libraries of its own prefix, with no help from
# the environment.
if [ -n "${PYTHON:-}" ]; then
    loaded=$(env -u LD_LIBRARY_PATH -u VOXIRA_LIBRARY_DIR PYTHONPATH="$prefix/$PYTHONDIR" PYTHONDONTWRITEBYTECODE=1 \
        "$PYTHON" -c '
import voxira
print(next(l.split()[-1] for l in open("/proc/self/maps") if "libvoxira1.so" in l))') ||
        failed "the installed Python module does not load"
    [ "$loaded" = "$prefix/$libdir/libvoxira1.so.$version" ] ||
        failed "the Python module loaded $loaded"
fi

echo "package: installed, and both examples built and drew: $(cat "$work/make.out")"
