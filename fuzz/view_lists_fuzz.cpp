// view_lists_fuzz.cpp: the extent finders, the stored extents, clipping, back-face
// culling and the depth sort, over polygon lists allocated to exactly their length
// (plus a tail the call must leave alone).
//
// In the host's contract: vertex numbers within the view array, polygon numbers
// within the polygon array, `last` of 0..6 (slots inside the record), the list's last
// index at most its length - 1. Any coordinates and extents, so every 16-bit
// difference and key wraps; any window (inverted ones too); any cull flags.
// Deliberately outside it: a last index below -1, which must act as an empty list.
// Checked: no write outside the arrays; the view array and every field but the six
// extents untouched; only listed polygons' extents written, and equal to the
// finders'; the clipped and culled lists subsequences of the input with the right
// polygons kept; the sorted list a permutation in deepest-first key order, the same
// from both names; nothing written past the list's last index (+ 1 for the outputs).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/support/harness.h"
#include "scene/fixed.h"
#include "voxira/voxira1.h"

using namespace voxira;
using namespace voxira::fuzz;

namespace {

struct Scene {
    Exact<VertexRecord> view;
    Exact<PolygonRecord> polygons;
    Exact<int16_t> list;   // entries 0..listLast, then a tail the call must not touch
    int16_t listLast = -1;
};

void build(Input &in, Scene &s) {
    s.view.resize(in.in<std::size_t>(1, 48));
    const bool wide = in.flag();
    for (std::size_t i = 0; i < s.view.size(); ++i) {
        VertexRecord &v = s.view[i];
        v.x = wide ? in.any<int16_t>() : in.coordinate(300);
        v.y = wide ? in.any<int16_t>() : in.coordinate(300);
        v.z = wide ? in.any<int16_t>() : in.coordinate(300);
        v.nx = in.any<int16_t>();
        v.ny = v.nz = 0;
    }
    const int16_t lastVertex = static_cast<int16_t>(s.view.size() - 1);
    s.polygons.resize(in.in<std::size_t>(1, 48));
    for (std::size_t p = 0; p < s.polygons.size(); ++p) {
        PolygonRecord &r = s.polygons[p];
        r.last = in.in<int16_t>(0, 6);
        for (int k = 0; k < 7; ++k) r.vertex[k] = in.in<int16_t>(0, lastVertex);  // stale slots too
        r.colour = in.any<int16_t>();
        r.nx = in.any<int16_t>();
        r.minZ = in.any<int16_t>();
        r.maxZ = in.any<int16_t>();
        r.minX = in.any<int16_t>();
        r.maxY = in.any<int16_t>();
        r.reverseNormals = in.any<int16_t>();
    }
    const std::size_t length = in.in<std::size_t>(0, 64);
    const std::size_t tail = in.in<std::size_t>(0, 2);
    s.list.resize(length + tail);
    const int16_t lastPolygon = static_cast<int16_t>(s.polygons.size() - 1);
    for (std::size_t i = 0; i < s.list.size(); ++i) s.list[i] = in.in<int16_t>(0, lastPolygon);
    s.listLast = in.in<int>(0, 9) == 0 ? in.in<int16_t>(INT16_MIN, -1) : static_cast<int16_t>(length) - 1;
}

std::size_t entries(int16_t last) { return last < 0 ? 0 : static_cast<std::size_t>(last) + 1; }

// Whether out[0..outCount) is a subsequence of in[0..inCount).
bool subsequence(const int16_t *out, std::size_t outCount, const int16_t *in, std::size_t inCount) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < inCount && j < outCount; ++i)
        if (in[i] == out[j]) ++j;
    return j == outCount;
}

// The polygon records with the six extents blanked: what no call of this family writes.
std::vector<PolygonRecord> withoutExtents(const PolygonRecord *p, std::size_t n) {
    std::vector<PolygonRecord> v(p, p + n);
    for (PolygonRecord &r : v) r.minZ = r.maxZ = r.minX = r.maxX = r.minY = r.maxY = 0;
    return v;
}

bool sameRecords(const std::vector<PolygonRecord> &a, const std::vector<PolygonRecord> &b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(PolygonRecord)) == 0;
}

void extents(Input &, Scene &s) {
    const Snapshot view(s.view), polygons(s.polygons);
    for (std::size_t p = 0; p < s.polygons.size(); ++p) {
        const PolygonRecord &r = s.polygons[p];
        int16_t lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = INT16_MAX;
            hi[a] = INT16_MIN;
        }
        for (int k = 0; k <= r.last; ++k) {
            const VertexRecord &v = s.view[r.vertex[k]];
            const int16_t c[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
        }
        FUZZ_CHECK(CVIEWPOLYFINDMINX(&r, s.view.data()) == lo[0] && CVIEWPOLYFINDMAXX(&r, s.view.data()) == hi[0] &&
                       CVIEWPOLYFINDMINY(&r, s.view.data()) == lo[1] && CVIEWPOLYFINDMAXY(&r, s.view.data()) == hi[1] &&
                       CVIEWPOLYFINDMINZ(&r, s.view.data()) == lo[2] && CVIEWPOLYFINDMAXZ(&r, s.view.data()) == hi[2],
                   "an extent is not the smallest or largest coordinate of slots 0..last");
    }
    FUZZ_UNTOUCHED(view, "the view array");
    FUZZ_UNTOUCHED(polygons, "a polygon record, by an extent finder");

    const Snapshot list(s.list);
    const std::vector<PolygonRecord> fixed = withoutExtents(s.polygons.data(), s.polygons.size());
    std::vector<bool> listed(s.polygons.size(), false);
    for (std::size_t i = 0; i < entries(s.listLast); ++i) listed[s.list[i]] = true;
    CPOLYMAXMIN(s.polygons.data(), s.view.data(), s.list.data(), s.listLast);
    FUZZ_UNTOUCHED(view, "the view array");
    FUZZ_UNTOUCHED(list, "the list");
    FUZZ_CHECK(sameRecords(fixed, withoutExtents(s.polygons.data(), s.polygons.size())),
               "a field other than the extents was written");
    const auto *old = reinterpret_cast<const PolygonRecord *>(polygons.before());
    for (std::size_t p = 0; p < s.polygons.size(); ++p) {
        const PolygonRecord &r = s.polygons[p];
        if (!listed[p]) {
            FUZZ_CHECK(std::memcmp(&r, &old[p], sizeof r) == 0, "an unlisted polygon's extents were written");
            continue;
        }
        const VertexRecord *v = s.view.data();
        FUZZ_CHECK(r.minZ == CVIEWPOLYFINDMINZ(&r, v) && r.maxZ == CVIEWPOLYFINDMAXZ(&r, v) &&
                       r.minX == CVIEWPOLYFINDMINX(&r, v) && r.maxX == CVIEWPOLYFINDMAXX(&r, v) &&
                       r.minY == CVIEWPOLYFINDMINY(&r, v) && r.maxY == CVIEWPOLYFINDMAXY(&r, v),
                   "a stored extent differs from its finder");
    }
}

void clipping(Input &in, Scene &s) {
    const int16_t left = in.coordinate(), right = in.coordinate(), bottom = in.coordinate(), top = in.coordinate();
    const Snapshot view(s.view), polygons(s.polygons), list(s.list);
    const std::vector<int16_t> before(s.list.data(), s.list.data() + s.list.size());
    int16_t last = s.listLast;
    const int16_t result = CCLIPPING(s.polygons.data(), s.view.data(), s.list.data(), &last, left, right, bottom, top);
    FUZZ_UNTOUCHED(view, "the view array");
    FUZZ_UNTOUCHED(polygons, "the polygon array");
    FUZZ_CHECK(result == last, "the returned last index differs from the one written");
    const std::size_t n = entries(s.listLast), kept = entries(last);
    FUZZ_CHECK(last >= -1 && kept <= n, "the clipped list grew");
    // The compaction writes only the kept positions; the rest keep their old numbers.
    FUZZ_CHECK(list.sameFrom(kept * sizeof(int16_t)), "an entry past the clipped list was written");
    FUZZ_CHECK(subsequence(s.list.data(), kept, before.data(), n), "the clipped list is not a subsequence of its input");
    std::vector<int16_t> expect;
    for (std::size_t i = 0; i < n; ++i) {
        const PolygonRecord *p = &s.polygons[before[i]];
        const VertexRecord *v = s.view.data();
        if (CVIEWPOLYFINDMAXX(p, v) > left && CVIEWPOLYFINDMINX(p, v) < right && CVIEWPOLYFINDMAXY(p, v) > bottom &&
            CVIEWPOLYFINDMINY(p, v) < top)
            expect.push_back(before[i]);
    }
    FUZZ_CHECK(expect.size() == kept && std::equal(expect.begin(), expect.end(), s.list.data()),
               "the clipped list is not the input's polygons that meet the window, in order");
}

void culling(Input &in, Scene &s) {
    const int16_t cull = in.hostFlag();
    const int16_t cullMode = in.flag() ? in.in<int16_t>(-3, 4) : in.any<int16_t>();
    const std::size_t n = entries(s.listLast);
    Exact<int16_t> out(n + in.in<std::size_t>(0, 2));
    out.fillFrom(in.raw());
    const Snapshot view(s.view), polygons(s.polygons), list(s.list), outBefore(out);
    int16_t outLast = in.any<int16_t>();
    CBACKFACELOOP(s.polygons.data(), s.view.data(), s.list.data(), out.data(), &outLast, s.listLast, cull, cullMode);
    FUZZ_UNTOUCHED(view, "the view array");
    FUZZ_UNTOUCHED(polygons, "the polygon array");
    FUZZ_UNTOUCHED(list, "the input list");
    const std::size_t kept = entries(outLast);
    FUZZ_CHECK(outLast >= -1 && kept <= n, "the culled list is longer than its input");
    FUZZ_CHECK(outBefore.sameFrom(kept * sizeof(int16_t)), "an entry past the culled list was written");
    FUZZ_CHECK(subsequence(out.data(), kept, s.list.data(), n), "the culled list is not a subsequence of its input");
    const bool copyAll = cull == 0 && cullMode <= 1;
    std::size_t j = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int16_t p = s.list[i];
        const int16_t facing = CVIEWCHECKBACKFACE(&s.polygons[p], s.view.data());
        FUZZ_CHECK(facing == 0 || facing == -1, "the facing test answers neither 0 nor -1");
        if (copyAll || facing == 0) {
            FUZZ_CHECK(j < kept && out[j] == p, "a polygon that should stay is missing from the culled list");
            ++j;
        }
    }
    FUZZ_CHECK(j == kept, "the culled list holds more than the polygons that stay");
}

int16_t key(const PolygonRecord &p) { return add16(p.minZ, shr(p.maxZ, 5)); }

void sorting(Input &, Scene &s) {
    const Snapshot view(s.view), polygons(s.polygons), list(s.list);
    const std::size_t n = entries(s.listLast);
    std::vector<int16_t> other(s.list.data(), s.list.data() + s.list.size());
    std::vector<int16_t> input(s.list.data(), s.list.data() + n);
    CVIEWPOLYZSORTHEAP(s.polygons.data(), s.list.data(), s.listLast);
    FUZZ_UNTOUCHED(view, "the view array");
    FUZZ_UNTOUCHED(polygons, "the polygon array");
    FUZZ_CHECK(list.sameFrom(n * sizeof(int16_t)), "an entry past the sorted list was written");
    std::vector<int16_t> sorted(s.list.data(), s.list.data() + n);
    std::vector<int16_t> a = input, b = sorted;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    FUZZ_CHECK(a == b, "the sorted list is not a permutation of its input");
    for (std::size_t i = 1; i < n; ++i)
        FUZZ_CHECK(key(s.polygons[sorted[i - 1]]) >= key(s.polygons[sorted[i]]), "the list is not deepest first");
    // One sort by two names: the same order, ties included.
    Exact<int16_t> second(other.size());
    std::copy(other.begin(), other.end(), second.data());
    CCVIEWPOLYZSORTHEAP(s.polygons.data(), second.data(), s.listLast);
    FUZZ_CHECK(std::equal(sorted.begin(), sorted.end(), second.data()), "the two sort names differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    const int which = in.in<int>(0, 3);
    Scene s;
    build(in, s);
    switch (which) {
    case 0: extents(in, s); break;
    case 1: clipping(in, s); break;
    case 2: culling(in, s); break;
    default: sorting(in, s); break;
    }
    return 0;
}
