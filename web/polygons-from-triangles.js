// polygons-from-triangles.js: the file's polygons of five corners or more, put together
// again from the triangles the page's importer cut them into.
//
// The importer cuts such a polygon by clipping ears, in single precision, and hands its
// triangles on one after another, each turned so that it does not start at the corner
// the face before it started at. A run of triangles is taken for one polygon only where
// that is shown: the run's corners are used by no other face of the mesh, its triangles
// cover a disc whose rim visits every corner once, and cutting the polygon along that
// rim, from exactly one of its corners, gives back those very triangles in that order.
// The corner it starts from and the way round are then the file's own. Where a run over
// corners that other faces use too is just what cutting a polygon gives, the file's faces
// cannot be told from its triangles, and the mesh is not whole.

const f32 = Math.fround;

// The polygon's normal by Newell's sums, in the importer's order of operations.
function newellNormal(points) {
    const n = points.length;
    let xy = 0, yz = 0, zx = 0;
    for (let t = 0; t < n; ++t) {
        const low = points[t], mid = points[(t + 1) % n], high = points[(t + 2) % n];
        xy = f32(xy + f32(mid[0] * f32(high[1] - low[1])));
        yz = f32(yz + f32(mid[1] * f32(high[2] - low[2])));
        zx = f32(zx + f32(mid[2] * f32(high[0] - low[0])));
    }
    return [yz, zx, xy];
}

// The corners seen along the normal's largest axis, turned so the polygon runs
// counter-clockwise when the normal points away.
function projected(points) {
    const [nx, ny, nz] = newellNormal(points);
    const ax = Math.abs(nx), ay = Math.abs(ny), az = Math.abs(nz);
    let a = 0, b = 1, facing = nz;
    if (ax > ay) {
        if (ax > az) [a, b, facing] = [1, 2, nx];
    } else if (ay > az) {
        [a, b, facing] = [2, 0, ny];
    }
    if (facing < 0) [a, b] = [b, a];
    return points.map((p) => [p[a], p[b]]);
}

// The signed area of a triangle, in double precision as the importer takes it.
const area = (v1, v2, v3) => 0.5 * (v1[0] * (v3[1] - v2[1]) + v2[0] * (v1[1] - v3[1]) + v3[0] * (v2[1] - v1[1]));
const onLeftSide = (p0, p1, p2) => area(p0, p2, p1) > 0;

const minus = (a, b) => [f32(a[0] - b[0]), f32(a[1] - b[1])];
const dot = (a, b) => f32(f32(a[0] * b[0]) + f32(a[1] * b[1]));
const sameAt = (a, b) => a[0] === b[0] && a[1] === b[1];

function insideTriangle(p0, p1, p2, pp) {
    const v0 = minus(p1, p0), v1 = minus(p2, p0), v2 = minus(pp, p0);
    const d00 = dot(v0, v0), d01 = dot(v0, v1), d02 = dot(v0, v2), d11 = dot(v1, v1), d12 = dot(v1, v2);
    const inverse = f32(1 / f32(f32(d00 * d11) - f32(d01 * d01)));
    const u = f32(f32(f32(d11 * d02) - f32(d01 * d12)) * inverse);
    const v = f32(f32(f32(d00 * d12) - f32(d01 * d02)) * inverse);
    return u > 0 && v > 0 && f32(u + v) < 1;
}

function unit(v) {
    const length = f32(Math.sqrt(dot(v, v)));
    return [f32(v[0] / length), f32(v[1] / length)];
}

const kStraight = f32(1e-6);

// Whether the corners prev-ear-next turn too little or too much to be cut off.
function straight(p0, p1, p2) {
    const turn = dot(unit(minus(p0, p1)), unit(minus(p2, p1)));
    return Math.abs(f32(turn - 1)) < kStraight || Math.abs(f32(turn + 1)) < kStraight;
}

// The importer's triangles of a polygon with corners at `points` (single precision), one
// by one as it cuts them, as corner numbers; fewer than points.length - 2 when it found no
// ear to cut. One by one, so that a cut that goes otherwise is given up at once.
function* clipEars(points) {
    const flat = projected(points);
    const max = points.length, done = new Array(max).fill(false);
    let num = max, prev = max - 1, next = 0, ear = 0;
    while (num > 3) {
        let laps = 0;
        for (ear = next; ; prev = ear, ear = next) {
            for (next = ear + 1; done[next >= max ? (next = 0) : next]; ++next);
            if (next < ear && ++laps === 2) break;
            const p0 = flat[prev], p1 = flat[ear], p2 = flat[next];
            if (onLeftSide(p0, p2, p1) || straight(p0, p1, p2)) continue;
            let t = 0;
            for (; t < max; ++t) {
                const q = flat[t];
                if (!sameAt(q, p1) && !sameAt(q, p2) && !sameAt(q, p0) && insideTriangle(p0, p1, p2, q)) break;
            }
            if (t === max) break;
        }
        if (laps === 2) return;
        yield [prev, ear, next];
        done[ear] = true;
        --num;
    }
    yield done.flatMap((d, k) => (d ? [] : [k]));
}

// A triangle turned as the importer turns it, not to start where the one before did.
function turned(triangle, lastFirst) {
    return triangle[0] === lastFirst ? [triangle[2], triangle[0], triangle[1]] : triangle;
}

// The rim of triangles covering a disc: the corners in order round it, or null when the
// triangles are not such a disc over exactly their own corners.
function rimOf(triangles) {
    const edges = new Map();
    const key = (a, b) => `${a} ${b}`;
    for (const [a, b, c] of triangles)
        for (const [p, q] of [[a, b], [b, c], [c, a]]) {
            if (p === q || edges.has(key(p, q))) return null;
            edges.set(key(p, q), [p, q]);
        }
    const onward = new Map();
    for (const [p, q] of edges.values()) {
        if (edges.has(key(q, p))) continue;
        if (onward.has(p)) return null;
        onward.set(p, q);
    }
    const corners = new Set(triangles.flat());
    if (onward.size !== triangles.length + 2 || corners.size !== onward.size) return null;
    const rim = [triangles[0][0]];
    for (let at = onward.get(rim[0]); at !== rim[0]; at = onward.get(at)) {
        if (at === undefined || rim.length > onward.size) return null;
        rim.push(at);
    }
    return rim.length === onward.size ? rim : null;
}

// The polygon whose cutting gives `triangles` (vertex numbers, as the importer handed
// them on after a face that started at `lastFirst`), or null when no one polygon does.
function polygonCutInto(triangles, lastFirst, positionOf) {
    const rim = rimOf(triangles);
    if (!rim) return null;
    const found = [];
    for (let start = 0; start < rim.length && found.length < 2; ++start) {
        const corners = [...rim.slice(start), ...rim.slice(0, start)];
        let first = lastFirst, t = 0, same = true;
        for (const cut of clipEars(corners.map(positionOf))) {
            const triangle = turned(cut.map((k) => corners[k]), first);
            same = t < triangles.length && triangle.every((v, i) => v === triangles[t][i]);
            if (!same) break;
            first = triangle[0];
            ++t;
        }
        if (same && t === triangles.length) found.push(corners);
    }
    return found.length === 1 ? found[0] : null;
}

// The longest a run of one polygon's triangles is looked for.
const kLongestRun = 1024;

// For each face, the first and the last face that use any of its corners: a run of faces
// uses corners of its own when no face in it reaches before or after it.
function reachOf(faces) {
    let vertices = 0;
    for (const face of faces) for (const v of face) vertices = Math.max(vertices, v + 1);
    const first = new Int32Array(vertices).fill(-1), last = new Int32Array(vertices);
    faces.forEach((face, k) => {
        for (const v of face) {
            if (first[v] < 0) first[v] = k;
            last[v] = k;
        }
    });
    const earliest = new Int32Array(faces.length), latest = new Int32Array(faces.length);
    faces.forEach((face, k) => {
        earliest[k] = Math.min(...face.map((v) => first[v]));
        latest[k] = Math.max(...face.map((v) => last[v]));
    });
    return { earliest, latest };
}

// Of `faces` (triangles, as the importer handed them on), starting at `from`: the number
// of triangles of the shortest run whose corners no face outside it uses, or 0 when
// there is none within reach. `reach` is reachOf(faces).
function closedRun(faces, from, { earliest, latest }) {
    let end = from;
    for (let i = from; i < faces.length && i - from < kLongestRun; ++i) {
        if (faces[i].length !== 3 || earliest[i] < from) return 0;
        end = Math.max(end, latest[i]);
        if (end === i) return i + 1 - from;
    }
    return 0;
}

// Whether two faces in a row start from the same corner. The importer turns every face so
// that it does not start where the one before did, except the second half of a
// quadrilateral; but it joins vertices of the same values only after cutting, so faces of
// corners of their own in the file may come to start alike too.
const startAlike = (first, second) => second !== undefined && first.length === 3 && second.length === 3 &&
    second[0] === first[0];

// Whether two triangles in a row share an edge the same way round. Two triangles of one
// polygon's cut never do unless the polygon runs along that edge twice, coming back to
// its own corners; two of the file's faces do only where it turns neighbours opposite
// ways or repeats a face, which the triangles cannot tell from such a polygon.
function sameWayEdge(first, second) {
    if (second === undefined || first.length !== 3 || second.length !== 3) return false;
    for (let a = 0; a < 3; ++a)
        for (let b = 0; b < 3; ++b)
            if (first[a] === second[b] && first[(a + 1) % 3] === second[(b + 1) % 3]) return true;
    return false;
}

// The number of triangles in a row from `from` on that start from the same corner. Cut
// from quadrilaterals alone they pair up as halves; an odd number holds a triangle of the
// file's own among them that vertices were joined onto after cutting, and which of them
// it is cannot be told.
function alikeRunLength(faces, from) {
    let end = from + 1;
    while (startAlike(faces[end - 1], faces[end])) ++end;
    return end - from;
}

// The quadrilateral two triangles in a row are cut from (their halves start from the same
// corner), or null. `before` is the face handed on before them.
function quadOf(first, second, before) {
    if (!startAlike(first, second)) return null;
    if (second[1] === first[2]) return [first[0], first[1], first[2], second[2]];
    // Fanned from the opposite corner, because the face before started where this one
    // would have: only then.
    if (second[2] === first[1] && before && before[0] === first[1]) return [first[1], first[2], first[0], second[1]];
    return null;
}

// The angle the importer's test of a quadrilateral's corner `i` finds: the angles to the
// opposite corner from both sides, in single precision. Over a half turn, the importer
// takes the corner for the concave one and fans from the first such corner.
function quadAngleAt(points, i) {
    const at = points[i];
    const towards = (k) => {
        const d = [0, 1, 2].map((c) => f32(points[k % 4][c] - at[c]));
        const length = f32(Math.sqrt(f32(f32(f32(d[0] * d[0]) + f32(d[1] * d[1])) + f32(d[2] * d[2]))));
        if (length === 0) return d;
        const inverse = f32(1 / length);
        return d.map((c) => f32(c * inverse));
    };
    const dot3 = (a, b) => f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2]));
    const left = towards(i + 3), diagonal = towards(i + 2), right = towards(i + 1);
    return f32(f32(Math.acos(dot3(left, diagonal))) + f32(Math.acos(dot3(right, diagonal))));
}

// Within a hair of the half turn the importer's arc cosine may round otherwise than this one.
const kHalfTurn = f32(Math.PI), kAngleMargin = 1e-5;

// Whether the file's first corner of a quadrilateral rebuilt from its halves (`quad`, from
// the corner it was fanned from) is known: the importer fans from the first corner it
// finds concave, else from the first, so the fanned corner was the first unless it may be
// concave; and then only if the corner before it surely is (else the file may have listed
// that one first).
function quadStartKnown(quad, positionOf) {
    const points = quad.map(positionOf);
    if (quadAngleAt(points, 0) <= kHalfTurn - kAngleMargin) return true;
    return quadAngleAt(points, 3) > kHalfTurn + kAngleMargin;
}

const allQuads = (run, before) => run.length % 2 === 0 &&
    run.every((t, k) => k % 2 === 1 || quadOf(t, run[k + 1], k > 0 ? run[k - 1] : before));

// The most distinct corners a run of `count` triangles may reach and still be one
// polygon's, within the runs looked at: a polygon of n corners is cut into n - 2.
const withinReach = (corners, count) => corners - (count + 2) <= kLongestRun - count;

// Whether some run of three triangles or more from `from` on, over corners that faces
// outside it use too, is what cutting one polygon gives: the importer's triangles of a
// polygon that shares corners with its neighbours, or triangles of the file that look just
// like them. Either way the faces cannot be told.
function sharedPolygonFrom(faces, from, positionOf) {
    const seen = new Set();
    for (let i = from; i < faces.length && i - from < kLongestRun; ++i) {
        const count = i + 1 - from;
        if (faces[i].length !== 3 || (i > from && startAlike(faces[i - 1], faces[i]))) return false;
        for (const v of faces[i]) seen.add(v);
        if (!withinReach(seen.size, count)) return false;
        if (count < 3 || seen.size !== count + 2) continue;
        const run = faces.slice(from, i + 1);
        if (!rimOf(run)) continue;
        // The face before may have started at the same vertex only once vertices were joined.
        const lastFirst = from > 0 ? faces[from - 1][0] : -1;
        if (polygonCutInto(run, lastFirst, positionOf) || (lastFirst >= 0 && polygonCutInto(run, -1, positionOf)))
            return true;
    }
    return false;
}

// The polygons of five corners or more among a mesh's triangles: { at, length, corners }
// for each run rebuilt, and `unproved`, the number of places where the faces cannot be
// told: runs over corners of their own that cover a disc as a cut polygon does but are
// neither shown to be one nor quadrilaterals, runs that cutting a polygon with shared
// corners gives, faces starting alike that no quadrilateral explains, an odd number of
// three or more starting alike, and triangles in a row that share an edge the same way
// round. `positionOf`
// gives a vertex's position in single precision.
function polygonsAmong(faces, positionOf) {
    const reach = reachOf(faces);
    const found = [];
    let unproved = 0;
    for (let i = 0; i < faces.length; ++i) {
        if (sameWayEdge(faces[i], faces[i + 1])) ++unproved;
        if (!startAlike(faces[i - 1] || [], faces[i])) {
            const alike = alikeRunLength(faces, i);
            if (alike >= 3 && alike % 2 === 1) ++unproved;
        }
        // Two in a row starting alike that are no quadrilateral: vertices were joined after
        // cutting, and which faces the triangles were is lost.
        if (startAlike(faces[i], faces[i + 1]) && !startAlike(faces[i + 1], faces[i + 2]) &&
            !quadOf(faces[i], faces[i + 1], faces[i - 1])) {
            ++unproved;
            continue;
        }
        const length = closedRun(faces, i, reach);
        if (length >= 3) {
            // The face before is another face's: its first corner is not the run's, joined
            // or not, so the run's first triangle was not turned.
            const run = faces.slice(i, i + length);
            const corners = polygonCutInto(run, i > 0 ? faces[i - 1][0] : -1, positionOf);
            if (corners) {
                found.push({ at: i, length, corners });
                i += length - 1;
                continue;
            }
            if (rimOf(run) && !allQuads(run, faces[i - 1])) {
                ++unproved;
                continue;
            }
        }
        if (sharedPolygonFrom(faces, i, positionOf)) ++unproved;
    }
    return { found, unproved };
}

// How far the importer's mark on a mesh tells whether it cut the mesh's polygons.
export const kCutMark = { none: 0, marked: 1, lost: 2 };

// What the importer's mark says of `meshes[k]`: marked, or lost where the mesh of
// triangles was sorted out of one that held points or lines as well, a sibling of the same
// name and material (sorting keeps no mark), and the file's faces cannot be told.
const kPoints = 1, kLines = 2, kTriangles = 4, kNgonEncoded = 0x10;
export function cutMarkOf(meshes, k) {
    const mesh = meshes[k], types = mesh.primitivetypes || 0;
    if (types & kNgonEncoded) return kCutMark.marked;
    const sorted = (types & kTriangles) && meshes.some((other, j) => j !== k && other.name === mesh.name &&
        other.materialindex === mesh.materialindex && (other.primitivetypes & (kPoints | kLines)) &&
        !(other.primitivetypes & kTriangles));
    return sorted ? kCutMark.lost : kCutMark.none;
}

// A mesh's faces (`faces` as the importer handed them on, `positions` its vertices) as the
// file has them, and whether they are whole: false when some polygon of five corners or
// more could not be put together again, or a quadrilateral's first corner is not known.
// A mesh the importer cut polygons of (`mark`, as cutMarkOf says) had one such polygon at
// least when no quadrilateral or larger polygon is found in it. Where the mark was lost,
// the triangles are the file's own only if nothing shows a cut: no two in a row start
// alike, and no run is one polygon's.
export function filesFaces(faces, positions, mark) {
    if (!mark) return { faces, whole: true };  // kCutMark.none, or false
    const positionOf = (v) => [f32(positions[3 * v]), f32(positions[3 * v + 1]), f32(positions[3 * v + 2])];
    const { found, unproved } = polygonsAmong(faces, positionOf);
    if (mark === kCutMark.lost) {
        const alike = faces.some((face, i) => startAlike(face, faces[i + 1]));
        return { faces, whole: !alike && unproved === 0 && found.length === 0 };
    }
    const out = [];
    let quads = 0, unknownStarts = 0;
    for (let i = 0, next = 0; i < faces.length; ++i) {
        if (next < found.length && found[next].at === i) {
            out.push(found[next].corners);
            i += found[next++].length - 1;
            continue;
        }
        const quad = quadOf(faces[i], faces[i + 1], faces[i - 1]);
        out.push(quad || faces[i]);
        if (quad) ++i, ++quads;
        if (quad && !quadStartKnown(quad, positionOf)) ++unknownStarts;
    }
    return { faces: out, whole: unproved === 0 && unknownStarts === 0 && quads + found.length > 0 };
}
