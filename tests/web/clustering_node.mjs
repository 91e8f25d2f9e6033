// clustering_node.mjs: the page's rough simplifier pass (clustering, from the npm build of
// the library's later version) against the native program's (Debian's library, called
// through python's ctypes): the same triangles on seeded meshes of the kinds preparation
// hands it (surfaces, spheres, soups with unused and repeated positions, whole-unit
// lattices), at targets from one triangle to all of them.
//   VOXIRA_WEB=build/web node --no-experimental-fetch clustering_node.mjs
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { generator, setting } from './common.mjs';

const site = path.resolve(setting('VOXIRA_WEB'), 'site');
const { MeshoptSimplifier } = await import(path.join(site, 'meshopt_sloppy.module.js'));
await MeshoptSimplifier.ready;

// The native library's answers to a list of calls: each call is index count, vertex count,
// target, error, indices and positions; each answer a count and the corners kept.
const kNative = `
import ctypes, struct, sys
lib = ctypes.CDLL('libmeshoptimizer.so.2d')
f = lib.meshopt_simplifySloppy
f.restype = ctypes.c_size_t
f.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t,
              ctypes.c_size_t, ctypes.c_float, ctypes.c_void_p]
data, at, out = sys.stdin.buffer.read(), 0, []
while at < len(data):
    ic, vc, target, error = struct.unpack_from('<IIIf', data, at)
    at += 16
    indices = (ctypes.c_uint32 * ic).from_buffer_copy(data, at)
    at += 4 * ic
    positions = (ctypes.c_float * (3 * vc)).from_buffer_copy(data, at)
    at += 12 * vc
    kept = (ctypes.c_uint32 * max(ic, 1))()
    n = f(kept, indices, ic, positions, vc, 12, target, error, None)
    out.append(struct.pack('<I', n) + bytes(kept)[:4 * n])
sys.stdout.buffer.write(b''.join(out))
`;

const kMeshes = {
    // A bumpy surface of quadrilaterals, at a scale from 1e-4 to 1e4.
    surface(random) {
        const n = 4 + Math.floor(random() * 60), m = 4 + Math.floor(random() * 60), s = 10 ** (random() * 8 - 4);
        const positions = [], indices = [];
        for (let i = 0; i < n; ++i)
            for (let j = 0; j < m; ++j)
                positions.push(s * (i + random() * 0.3), s * (j + random() * 0.3), s * (Math.sin(i * 0.3) * 3 + random()));
        for (let i = 0; i + 1 < n; ++i)
            for (let j = 0; j + 1 < m; ++j) {
                const a = i * m + j;
                indices.push(a, a + 1, a + m, a + 1, a + m + 1, a + m);
            }
        return { positions, indices };
    },
    sphere(random) {
        const n = 6 + Math.floor(random() * 100), m = 6 + Math.floor(random() * 100), positions = [], indices = [];
        for (let i = 0; i <= n; ++i)
            for (let j = 0; j < m; ++j) {
                const [theta, phi] = [Math.PI * i / n, 2 * Math.PI * j / m];
                positions.push(1000 * Math.sin(theta) * Math.cos(phi), 1000 * Math.cos(theta), 1000 * Math.sin(theta) * Math.sin(phi));
            }
        for (let i = 0; i < n; ++i)
            for (let j = 0; j < m; ++j) {
                const a = i * m + j, b = i * m + (j + 1) % m;
                indices.push(a, b, a + m, b, b + m, a + m);
            }
        return { positions, indices };
    },
    // Triangles between random positions, some of which no triangle uses.
    soup(random) {
        const count = 3 + Math.floor(random() * 3000), used = Math.max(3, Math.floor(count * random()));
        const positions = Array.from({ length: 3 * count }, () => (random() - 0.5) * 2000);
        const indices = Array.from({ length: 3 * (1 + Math.floor(random() * 4000)) }, () => Math.floor(random() * used));
        return { positions, indices };
    },
    // Whole-unit positions on a coarse lattice: many the same.
    lattice(random) {
        const count = 3 + Math.floor(random() * 500), positions = [], indices = [];
        for (let i = 0; i < count; ++i)
            positions.push(512 * Math.floor(random() * 8), 512 * Math.floor(random() * 8), 512 * Math.floor(random() * 3));
        for (let i = 0; i < count; ++i) indices.push(i, (i + 1) % count, (i + 7) % count);
        return { positions, indices };
    },
};

const calls = [];
for (const [kind, make] of Object.entries(kMeshes))
    for (let seed = 1; seed <= 40; ++seed) {
        const random = generator(seed * 7919 + kind.length);
        const mesh = make(random);
        const indices = Uint32Array.from(mesh.indices), positions = Float32Array.from(mesh.positions);
        const triangles = indices.length / 3, pick = random();
        const target = 3 * (pick < 0.2 ? 1 : pick < 0.4 ? Math.floor(triangles * random() * 0.05) : Math.floor(triangles * random()));
        // Preparation asks for an error of 1; the others try the search's other stops.
        const error = [1, 0.05, 0.5, 1e-3][Math.floor(random() * 4)];
        calls.push({ kind, seed, indices, positions, target, error });
    }

const input = Buffer.concat(calls.flatMap((c) => [Buffer.from(new Uint32Array([c.indices.length, c.positions.length / 3, c.target]).buffer),
    Buffer.from(new Float32Array([c.error]).buffer), Buffer.from(c.indices.buffer), Buffer.from(c.positions.buffer)]));
let answers;
try {
    answers = execFileSync('python3', ['-c', kNative], { input, maxBuffer: 1 << 28 });
} catch (e) {
    console.log(`clustering: skipped: the native library cannot be called (${String(e.stderr || e.message).trim().split('\n').pop()})`);
    process.exit(0);
}

let failures = 0, at = 0;
for (const c of calls) {
    const count = answers.readUInt32LE(at);
    const native = new Uint32Array(answers.buffer.slice(answers.byteOffset + at + 4, answers.byteOffset + at + 4 + 4 * count));
    at += 4 + 4 * count;
    const [page] = MeshoptSimplifier.simplifySloppy(c.indices, c.positions, 3, null, c.target, c.error);
    if (page.length !== native.length || page.some((v, i) => v !== native[i])) {
        console.log(`FAIL ${c.kind} seed ${c.seed} (target ${c.target}, error ${c.error}): the page keeps ${page.length} corners, ` +
            `the native library ${native.length}`);
        ++failures;
    }
}
console.log(`clustering: ${calls.length - failures} calls the same, ${failures} differ`);
process.exit(failures ? 1 : 0);
