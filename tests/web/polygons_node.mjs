// polygons_node.mjs: polygons of five corners or more, written to an OBJ file among
// triangles and quadrilaterals (and concave quadrilaterals alone), read back by the page's
// reader through the page's importer (which cuts them into triangles): each comes back as
// the file has it, from the same first corner the same way round, or the page refuses the
// model with its line.
// Convex polygons must always come back; seeded shapes, turned in space so that every
// plane of projection is taken.
//   VOXIRA_WEB=build/web VOXIRA=build/release/host/voxira node --no-experimental-fetch polygons_node.mjs
import { generator, loadUnderNode } from './common.mjs';

const { reader: { readModel }, ajs } = await loadUnderNode();

// A polygon of `n` corners round (cx, cy, cz), in a plane turned by random angles;
// `star` makes every other corner lie further in (concave).
function polygon(random, n, star, centre) {
    const [a, b] = [random() * Math.PI * 2, random() * Math.PI];
    const u = [Math.cos(a), Math.sin(a), 0];
    const v = [-Math.sin(a) * Math.cos(b), Math.cos(a) * Math.cos(b), Math.sin(b)];
    const turn = random() < 0.5 ? 1 : -1;
    return Array.from({ length: n }, (_, k) => {
        const angle = turn * (2 * Math.PI * (k + 0.3 * random())) / n;
        const radius = (star && k % 2 ? 0.45 : 1) * (0.9 + 0.2 * random());
        const [x, y] = [radius * Math.cos(angle), radius * Math.sin(angle)];
        return centre.map((c, i) => Number((c + x * u[i] + y * v[i]).toFixed(4)));
    });
}

// An OBJ file of the seed's faces, each with corners of its own, and the faces.
function fileOf(seed, star) {
    const random = generator(seed);
    const faces = [];
    for (let f = 0; f < 6; ++f) {
        const n = f % 3 === 0 ? 3 + Math.floor(random() * 2) : 5 + Math.floor(random() * 8);
        faces.push(polygon(random, n, star && n > 4, [3 * f, 3 * (seed % 5), 0]));
    }
    let text = '', next = 1;
    for (const face of faces) {
        for (const p of face) text += `v ${p.join(' ')}\n`;
        text += `f ${face.map(() => next++).join(' ')}\n`;
    }
    return { bytes: new TextEncoder().encode(text), faces };
}

const near = (p, q) => p.every((c, i) => Math.abs(c - q[i]) < 1e-4);

// Whether the page's mesh holds `face` whole: its corners in the file's order from the
// file's first corner.
function holds(mesh, face) {
    for (let f = 0, at = 0; f < mesh.faceSizes.length; at += mesh.faceSizes[f++]) {
        if (mesh.faceSizes[f] !== face.length) continue;
        const corner = (k) => Array.from(mesh.positions.subarray(3 * mesh.corners[at + k], 3 * mesh.corners[at + k] + 3));
        if (face.every((p, k) => near(corner(k), p))) return true;
    }
    return false;
}

let failures = 0, refused = 0, whole = 0;
for (const star of [false, true])
    for (let seed = 1; seed <= 40; ++seed) {
        const { bytes, faces } = fileOf(seed, star);
        const mesh = readModel(ajs, `polygons-${seed}.obj`, bytes);
        if (mesh.error) {
            const honest = star && mesh.error.includes('cannot all be put together again');
            if (!honest) {
                console.log(`FAIL seed ${seed}${star ? ' (concave)' : ''}: refused: ${mesh.error}`);
                ++failures;
            }
            ++refused;
            continue;
        }
        const lost = faces.filter((face) => !holds(mesh, face));
        if (lost.length) {
            console.log(`FAIL seed ${seed}${star ? ' (concave)' : ''}: ${lost.length} faces not as the file has them, ` +
                `the first of ${lost[0].length} corners`);
            ++failures;
        } else {
            ++whole;
        }
    }
// Polygons that share corners with their neighbours: a row of five-cornered gables on a row
// of quadrilaterals, sharing edges, turned in space as above. Such triangles cannot be told
// from the file's own: the page must refuse, never show them as triangles.
function sharedFileOf(seed) {
    const random = generator(seed);
    const count = 2 + (seed % 4), [a, b] = [random() * Math.PI * 2, random() * Math.PI];
    const u = [Math.cos(a), Math.sin(a), 0];
    const v = [-Math.sin(a) * Math.cos(b), Math.cos(a) * Math.cos(b), Math.sin(b)];
    const at = (x, y) => u.map((c, i) => Number((x * c + y * v[i]).toFixed(4)));
    const points = [], index = new Map();
    const corner = (x, y) => {
        const key = `${x} ${y}`;
        if (!index.has(key)) index.set(key, points.push(at(x, y)));
        return index.get(key);
    };
    const faces = [];
    for (let k = 0; k < count; ++k) {
        faces.push([[k, -1], [k + 1, -1], [k + 1, 0], [k, 0]]);
        faces.push([[k, 0], [k + 1, 0], [k + 1, 1], [k + 0.5, 1.5 + 0.3 * random()], [k, 1]]);
    }
    const numbered = faces.map((face) => face.map(([x, y]) => corner(x, y)));
    const text = points.map((p) => `v ${p.join(' ')}\n`).join('') + numbered.map((f) => `f ${f.join(' ')}\n`).join('');
    return { bytes: new TextEncoder().encode(text), faces: numbered.map((f) => f.map((k) => points[k - 1])) };
}

for (let seed = 1; seed <= 12; ++seed) {
    const { bytes, faces } = sharedFileOf(seed);
    const mesh = readModel(ajs, `shared-${seed}.obj`, bytes);
    if (mesh.error) {
        if (!mesh.error.includes('cannot all be put together again')) {
            console.log(`FAIL shared seed ${seed}: refused: ${mesh.error}`);
            ++failures;
        }
        ++refused;
    } else if (faces.some((face) => !holds(mesh, face))) {
        console.log(`FAIL shared seed ${seed}: polygons with shared corners drawn as other faces without refusing`);
        ++failures;
    } else {
        ++whole;
    }
}
// A concave quadrilateral is fanned from its concave corner, whichever corner the file lists
// first: listed from each, it comes back from the file's first corner or is refused.
const kDart = [[0, 0, 0], [2, 1, 0], [0, 0.4, 0], [-2, 1, 0]];
for (let start = 0; start < 4; ++start) {
    const dart = [...kDart.slice(start), ...kDart.slice(0, start)];
    const text = dart.map((p) => `v ${p.join(' ')}\n`).join('') + 'f 1 2 3 4\n';
    const mesh = readModel(ajs, `dart-${start}.obj`, new TextEncoder().encode(text));
    if (mesh.error ? !mesh.error.includes('cannot all be put together again') : !holds(mesh, dart)) {
        console.log(`FAIL dart listed from corner ${start}: ${mesh.error || 'drawn from another corner without refusing'}`);
        ++failures;
    } else if (mesh.error) {
        ++refused;
    } else {
        ++whole;
    }
}
// Quadrilaterals in one object with lines: the importer sorts the triangles it cut them
// into out of the lines into a mesh of their own, without its mark of a cut mesh.
{
    const cube = [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1]];
    const quads = [[1, 4, 3, 2], [5, 6, 7, 8], [1, 2, 6, 5], [2, 3, 7, 6], [3, 4, 8, 7], [4, 1, 5, 8]];
    const text = cube.map((p) => `v ${p.join(' ')}\n`).join('') + 'l 1 7\n' + quads.map((q) => `f ${q.join(' ')}\n`).join('');
    const mesh = readModel(ajs, 'lines-and-quadrilaterals.obj', new TextEncoder().encode(text));
    const faces = quads.map((q) => q.map((k) => cube[k - 1]));
    // Refused either when the export is read (its sorting dropped the cut mark) or when
    // the triangles are put together: both say the cut polygons cannot be told.
    const toldAsCut = (error) => error.includes('cannot all be put together again') || error.includes('without saying which');
    if (mesh.error ? !toldAsCut(mesh.error) : faces.some((face) => !holds(mesh, face))) {
        console.log(`FAIL quadrilaterals beside lines: ${mesh.error || 'drawn as other faces without refusing'}`);
        ++failures;
    } else if (mesh.error) {
        ++refused;
    } else {
        ++whole;
    }
}
console.log(`polygons: ${whole} files read whole, ${refused} refused, ${failures} failed`);
process.exit(failures ? 1 : 0);
