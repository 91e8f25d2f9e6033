// mesh-from-assimp.js: a model file read by the assimp importer of npm (assimpjs) into
// the plain arrays the frame takes, as the native program takes its meshes from the
// same importer: materials and their colours, the node tree's placement baked into
// the positions, faces of three corners or more with their vertex colours' mean, the
// file's up axis. The colours go over as the file holds them; the frame shows them as
// the native reader does.

const kDefaultMaterial = 'DefaultMaterial';

function property(material, key) {
    const p = (material.properties || []).find((q) => q.key === key && (q.semantic || 0) === 0);
    return p ? p.value : undefined;
}

// What the native reader learns from the scene's metadata, which the JSON export leaves
// out, told by the file's name instead: glTF holds its colours as light, and the
// programs whose world is z-up (TrueSpace, Valve's SMD, Blender) say it by being theirs.
const kLinearColourFormats = ['gltf', 'glb'];
const kZUpFormats = ['cob', 'scn', 'smd', 'vta', 'blend'];
const kUpAxis = { plusY: 1, plusZ: 2 };  // as the frame numbers them (UpAxis)

function extensionOf(fileName) {
    const dot = fileName.lastIndexOf('.');
    return dot < 0 ? '' : fileName.slice(dot + 1).toLowerCase();
}

function multiply(a, b) {
    // Row-major 4 x 4, as the importer writes its transformations.
    const out = new Array(16).fill(0);
    for (let r = 0; r < 4; ++r)
        for (let c = 0; c < 4; ++c)
            for (let k = 0; k < 4; ++k) out[4 * r + c] += a[4 * r + k] * b[4 * k + c];
    return out;
}

const kIdentity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
const isIdentity = (m) => m.every((v, i) => v === kIdentity[i]);

// Every mesh placement in the tree, parents before children, with its whole transformation.
function placements(node, parent, out) {
    const own = node.transformation || kIdentity;
    const whole = isIdentity(own) ? parent : multiply(parent, own);
    for (const mesh of node.meshes || []) out.push({ mesh, transform: whole });
    for (const child of node.children || []) placements(child, whole, out);
    return out;
}

function place(transform, x, y, z, w) {
    if (isIdentity(transform)) return [x, y, z];
    const t = transform;
    return [t[0] * x + t[1] * y + t[2] * z + t[3] * w, t[4] * x + t[5] * y + t[6] * z + t[7] * w,
        t[8] * x + t[9] * y + t[10] * z + t[11] * w];
}

const kTriangle = 4, kPolygon = 8;

// ---- The importer's own single-precision values ---------------------------------------
// The JSON export prints numbers to six significant digits; the binary glTF export of
// the same scene holds them as the importer does. It lists every face's corners anew,
// so a value is found through the corners of faces the two exports share.

const kFloat = 5126, kUint32 = 5125, kUint16 = 5123, kUint8 = 5121;
const kComponents = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4 };

// The JSON and binary chunks of a .glb, or null.
function glbChunks(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (bytes.byteLength < 28 || view.getUint32(0, true) !== 0x46546c67) return null;
    const jsonLength = view.getUint32(12, true);
    const json = JSON.parse(new TextDecoder().decode(bytes.subarray(20, 20 + jsonLength)));
    const binAt = 20 + jsonLength;
    const bin = binAt + 8 <= bytes.byteLength ? bytes.subarray(binAt + 8, binAt + 8 + view.getUint32(binAt, true)) : null;
    return { json, bin };
}

// An accessor's values as plain numbers, or null for a kind the export does not write.
function accessorValues(glb, index) {
    const a = glb.json.accessors?.[index];
    const bufferView = a && glb.json.bufferViews?.[a.bufferView];
    const width = a && kComponents[a.type];
    if (!bufferView || !width || !glb.bin || a.sparse) return null;
    const size = { [kFloat]: 4, [kUint32]: 4, [kUint16]: 2, [kUint8]: 1 }[a.componentType];
    if (!size) return null;
    const stride = bufferView.byteStride || width * size;
    const start = (bufferView.byteOffset || 0) + (a.byteOffset || 0);
    if (start + (a.count - 1) * stride + width * size > glb.bin.byteLength) return null;
    const view = new DataView(glb.bin.buffer, glb.bin.byteOffset + start);
    const read = { [kFloat]: (at) => view.getFloat32(at, true), [kUint32]: (at) => view.getUint32(at, true),
        [kUint16]: (at) => view.getUint16(at, true), [kUint8]: (at) => view.getUint8(at) }[a.componentType];
    const out = new Array(a.count * width);
    for (let i = 0; i < a.count; ++i)
        for (let k = 0; k < width; ++k) out[i * width + k] = read(i * stride + k * size);
    return { values: out, width };
}

// A value of the JSON export stands for `exact` when it is `exact` to six digits.
const printedAs = (exact, printed) => Math.abs(exact - printed) <= Math.abs(exact) * 6e-6;

// `printed` (one mesh's array of the JSON export, `width` numbers a vertex) with every
// value a face corner reaches replaced by the glTF's, when all of them agree; else null.
function exactThroughCorners(printed, width, faces, glbCorners, glbValues) {
    if (!glbValues || glbValues.width !== width) return null;
    const exact = printed.slice();
    let next = 0;
    for (const face of faces) {
        for (const k of face) {
            const at = glbCorners[next++];
            if (at === undefined) return null;
            for (let c = 0; c < width; ++c) {
                const value = glbValues.values[at * width + c];
                if (value === undefined || !printedAs(value, printed[k * width + c])) return null;
                exact[k * width + c] = value;
            }
        }
    }
    return next === glbCorners.length ? exact : null;
}

// The scene's meshes with their positions and vertex colours at the importer's own
// precision where the binary export gives them, each from the first primitive not yet
// used that matches it corner for corner; a mesh none matches keeps the printed values.
function withExactValues(scene, glb) {
    const primitives = (glb?.json.meshes || []).flatMap((m) => m.primitives || []);
    let from = 0;
    return (scene.meshes || []).map((mesh) => {
        const faces = (mesh.faces || []).filter((f) => f.length >= 3);
        for (let p = from; p < primitives.length; ++p) {
            const primitive = primitives[p];
            const corners = primitive.indices !== undefined ? accessorValues(glb, primitive.indices) : null;
            if (!corners || (primitive.mode ?? 4) !== 4) continue;
            const attribute = (name) => (primitive.attributes?.[name] !== undefined ? accessorValues(glb, primitive.attributes[name]) : null);
            const vertices = exactThroughCorners(mesh.vertices, 3, faces, corners.values, attribute('POSITION'));
            if (!vertices) continue;
            from = p + 1;
            // Normals stay as printed: the glTF export scales them to unit length.
            const colours = mesh.colors?.[0] && exactThroughCorners(mesh.colors[0], 4, faces, corners.values, attribute('COLOR_0'));
            return { ...mesh, vertices, ...(colours ? { colors: [colours, ...mesh.colors.slice(1)] } : {}) };
        }
        return mesh;
    });
}

// A face's own colour as the native reader takes it: the mean of its corners' colours
// (four channels a vertex, each in single precision), summed in double in corner order,
// then held in single precision.
function meanColour(vertexColours, face) {
    const sum = [0, 0, 0];
    for (const k of face) for (let c = 0; c < 3; ++c) sum[c] += Math.fround(vertexColours[4 * k + c]);
    const share = 1 / face.length;
    return sum.map((v) => Math.fround(v * share));
}

// `scene` is the importer's JSON export (format 'assjson') of the file `fileName`, `glb`
// its binary glTF export (see withExactValues) or null. Returns the mesh, or { error }
// when the file holds nothing to draw.
export function meshFromAssimp(scene, fileName, glb = null) {
    // Every material's diffuse colour, and whether it means anything: the importer's
    // stand-in "DefaultMaterial" and a material without one do not.
    const colours = [], named = [];
    for (const material of scene.materials || []) {
        const diffuse = property(material, '$clr.diffuse');
        const meaningful = property(material, '?mat.name') !== kDefaultMaterial && Array.isArray(diffuse);
        colours.push(meaningful ? diffuse.slice(0, 3) : [0, 0, 0]);
        named.push(meaningful ? 1 : 0);
    }

    // The meshes as the native reading bakes them, each object kept apart: every mesh in
    // its place at its first placement in the tree, the further placements of a mesh
    // after all of them as copies, in tree order.
    const meshes = withExactValues(scene, glb);
    const all = placements(scene.rootnode || {}, kIdentity, []);
    const first = new Map();
    for (const p of all) if (!first.has(p.mesh)) first.set(p.mesh, p);
    const copies = all.filter((p) => first.get(p.mesh) !== p);
    const placed = [...[...first.values()].sort((a, b) => a.mesh - b.mesh), ...copies].filter((p) => meshes[p.mesh] &&
        (meshes[p.mesh].primitivetypes & (kTriangle | kPolygon)));
    const allNormals = placed.every((p) => Array.isArray(meshes[p.mesh].normals));

    const positions = [], normals = [], faceSizes = [], faceMaterials = [], faceMeshes = [], corners = [];
    const faceHasColour = [], faceColours = [];
    let meshCount = 0;
    for (const { mesh: number, transform } of placed) {
        const mesh = meshes[number];
        ++meshCount;
        const base = positions.length / 3;
        const v = mesh.vertices, n = mesh.normals;
        const count = v.length / 3;
        for (let i = 0; i < count; ++i) {
            // The importer holds single-precision values (see withExactValues).
            const p = place(transform, Math.fround(v[3 * i]), Math.fround(v[3 * i + 1]), Math.fround(v[3 * i + 2]), 1);
            positions.push(Math.fround(p[0]), Math.fround(p[1]), Math.fround(p[2]));
            if (allNormals) {
                const q = place(transform, Math.fround(n[3 * i]), Math.fround(n[3 * i + 1]), Math.fround(n[3 * i + 2]), 0);
                normals.push(Math.fround(q[0]), Math.fround(q[1]), Math.fround(q[2]));
            }
        }
        const material = (mesh.materialindex || 0) < Math.max(colours.length, 1) ? mesh.materialindex || 0 : 0;
        const vertexColours = mesh.colors?.[0];
        for (const face of mesh.faces || []) {
            if (face.length < 3 || face.some((k) => k >= count)) continue;
            faceSizes.push(face.length);
            faceMaterials.push(material);
            faceMeshes.push(meshCount - 1);
            for (const k of face) corners.push(base + k);
            faceHasColour.push(vertexColours ? 1 : 0);
            faceColours.push(...(vertexColours ? meanColour(vertexColours, face) : [0, 0, 0]));
        }
    }
    if (faceSizes.length === 0) return { error: 'the file holds no polygons' };
    const format = extensionOf(fileName);
    return {
        name: fileName.replace(/\.[^.]*$/, ''),
        positions: Float64Array.from(positions),
        normals: allNormals ? Float64Array.from(normals) : null,
        faceSizes: Uint32Array.from(faceSizes),
        faceMaterials: Uint32Array.from(faceMaterials),
        faceMeshes: Uint32Array.from(faceMeshes),
        faceHasColour: Uint8Array.from(faceHasColour),
        faceColours: Float32Array.from(faceColours),
        meshCount,
        corners: Uint32Array.from(corners),
        materialColours: Float32Array.from(colours.flat()),
        materialNamed: Uint8Array.from(named),
        linearColours: kLinearColourFormats.includes(format),
        upAxis: kZUpFormats.includes(format) ? kUpAxis.plusZ : kUpAxis.plusY,
    };
}

// One export of the importer's scene of the file, its bytes; null when there is none.
function converted(ajs, fileName, bytes, format) {
    const list = new ajs.FileList();
    list.AddFile(fileName, bytes);
    const result = ajs.ConvertFileList(list, format);
    return result.IsSuccess() && result.FileCount() > 0 ? result.GetFile(0).GetContent() : null;
}

// Reads one model file (its name and bytes) with assimpjs (`ajs`, the loaded module).
export function readModel(ajs, fileName, bytes) {
    let scene, glb = null;
    try {
        const json = converted(ajs, fileName, bytes, 'assjson');
        if (!json) return { error: 'the file cannot be read as a model' };
        scene = JSON.parse(new TextDecoder().decode(json));
    } catch (e) {
        // The importer gives up on some broken files by failing outright.
        return { error: `the file cannot be read as a model (${e.message})` };
    }
    try {
        const binary = converted(ajs, fileName, bytes, 'glb2');
        glb = binary && glbChunks(binary);
    } catch {
        glb = null;  // the printed values serve
    }
    return meshFromAssimp(scene, fileName, glb);
}
