// mesh-from-assimp.js: a model file read by the assimp importer of npm (assimpjs) into
// the plain arrays the frame takes, as the native program takes its meshes from the
// same importer: materials and their colours, the node tree's placement baked into
// the positions, faces of three corners or more with their vertex colours' mean, the
// file's up axis. The colours go over as the file holds them; the frame shows them as
// the native reader does.

import { cutMarkOf, filesFaces } from './polygons-from-triangles.js';

const kDefaultMaterial = 'DefaultMaterial';
const kRoundedTurn = 'the page\'s importer gives the turns of an animated scene\'s nodes to six digits only, ' +
    'which may move its vertices (voxira render places them exactly)';
const kCutPolygons = 'the page\'s importer cut polygons of the file into triangles that cannot all be put together ' +
    'again (voxira render reads them whole)';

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

// ---- The importer's node tree, baked as its own step bakes it ------------------------
// In single precision, operation by operation in the importer's order, so that every
// position and normal comes out as the native reader's.

const f32 = Math.fround;
const kIdentity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];

// Row-major 4 x 4 `a` times `b`, as the importer multiplies a parent's into its child's.
function product(a, b) {
    const out = new Array(16);
    for (let r = 0; r < 4; ++r)
        for (let c = 0; c < 4; ++c) {
            let sum = f32(a[4 * r] * b[c]);
            for (let k = 1; k < 4; ++k) sum = f32(sum + f32(a[4 * r + k] * b[4 * k + c]));
            out[4 * r + c] = sum;
        }
    return out;
}

// The importer leaves a mesh as it is under a transformation this close to the identity.
const kNearIdentity = f32(10e-3);
const isNearIdentity = (m) => m.every((v, i) => (i % 5 === 0
    ? v <= f32(1 + kNearIdentity) && v >= f32(1 - kNearIdentity)
    : v <= kNearIdentity && v >= -kNearIdentity));
const sameMatrix = (a, b) => a.every((v, i) => v === b[i]);

// The sign of the determinant, summed term by term as the importer sums it: a mirroring
// transformation turns every face round.
const kDeterminantTerms = [[0, 5, 10, 15, 1], [0, 5, 11, 14, -1], [0, 6, 11, 13, 1], [0, 6, 9, 15, -1],
    [0, 7, 9, 14, 1], [0, 7, 10, 13, -1], [1, 6, 11, 12, -1], [1, 6, 8, 15, 1], [1, 7, 8, 14, -1],
    [1, 7, 10, 12, 1], [1, 4, 10, 15, -1], [1, 4, 11, 14, 1], [2, 7, 8, 13, 1], [2, 7, 9, 12, -1],
    [2, 4, 9, 15, 1], [2, 4, 11, 13, -1], [2, 5, 11, 12, 1], [2, 5, 8, 15, -1], [3, 4, 9, 14, -1],
    [3, 4, 10, 13, 1], [3, 5, 10, 12, -1], [3, 5, 8, 14, 1], [3, 6, 8, 13, -1], [3, 6, 9, 12, 1]];
function determinant(m) {
    let sum = 0;
    kDeterminantTerms.forEach(([a, b, c, d, sign], i) => {
        const term = f32(f32(f32(m[a] * m[b]) * m[c]) * m[d]);
        sum = i === 0 ? term : f32(sign > 0 ? sum + term : sum - term);
    });
    return sum;
}

// The matrix that turns normals: the inverse of the upper 3 x 3, transposed.
function normalMatrix(m) {
    const [a1, a2, a3, , b1, b2, b3, , c1, c2, c3] = m;
    const p = (x, y) => f32(x * y), p3 = (x, y, z) => f32(f32(x * y) * z);
    const det = f32(f32(f32(f32(f32(p3(a1, b2, c3) - p3(a1, b3, c2)) + p3(a2, b3, c1)) - p3(a2, b1, c3)) +
        p3(a3, b1, c2)) - p3(a3, b2, c1));
    if (det === 0) return new Array(9).fill(NaN);
    const inv = f32(1 / det), minus = -inv;
    const inverse = [f32(inv * f32(p(b2, c3) - p(b3, c2))), f32(minus * f32(p(a2, c3) - p(a3, c2))),
        f32(inv * f32(p(a2, b3) - p(a3, b2))), f32(minus * f32(p(b1, c3) - p(b3, c1))),
        f32(inv * f32(p(a1, c3) - p(a3, c1))), f32(minus * f32(p(a1, b3) - p(a3, b1))),
        f32(inv * f32(p(b1, c2) - p(b2, c1))), f32(minus * f32(p(a1, c2) - p(a2, c1))),
        f32(inv * f32(p(a1, b2) - p(a2, b1)))];
    return [0, 3, 6, 1, 4, 7, 2, 5, 8].map((i) => inverse[i]);
}

// A point through a 4 x 4 (`columns` 4) or a direction through a 3 x 3 (3).
function transformed(m, columns, x, y, z) {
    const row = (r) => {
        const at = r * columns;
        const sum = f32(f32(f32(m[at] * x) + f32(m[at + 1] * y)) + f32(m[at + 2] * z));
        return columns === 4 ? f32(sum + m[at + 3]) : sum;
    };
    return [row(0), row(1), row(2)];
}

function unitLength([x, y, z]) {
    const length = f32(Math.sqrt(f32(f32(f32(x * x) + f32(y * y)) + f32(z * z))));
    if (length === 0) return [x, y, z];
    const inverse = f32(1 / length);
    return [f32(x * inverse), f32(y * inverse), f32(z * inverse)];
}

// Where each mesh goes: its transformation where the tree first places it, taken by every
// later place of the same whole transformation; a place of another one gets a copy of the
// mesh, after all the meshes, in tree order. The whole transformations are the parents'
// times the node's own, from the root down.
// Each place says too whether a node above it or its own holds its turn as printed only
// (`rounded`, see withExactTransformations).
function placements(root, meshCount) {
    const own = new Array(meshCount).fill(null), copies = [];
    const visit = (node, parent) => {
        const whole = parent ? product(parent, node.transformation) : node.transformation;
        for (const mesh of node.meshes || []) {
            if (mesh >= meshCount) continue;
            if (!own[mesh] || sameMatrix(own[mesh].transform, whole)) own[mesh] = { mesh, transform: whole, rounded: node.rounded };
            else if (!copies.some((c) => c.mesh === mesh && sameMatrix(c.transform, whole)))
                copies.push({ mesh, transform: whole, rounded: node.rounded });
        }
        for (const child of node.children || []) visit(child, whole);
    };
    if (root) visit(root, null);
    return [...own.filter((place) => place), ...copies];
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

// A mesh's first texture coordinates (`width` numbers a vertex in the JSON export) at
// full precision, as exactThroughCorners finds them: the glTF export holds u and 1 - v.
function exactTexcoords(mesh, faces, glbCorners, glbValues) {
    const width = mesh.numuvcomponents?.[0] || 2, printed = mesh.texturecoords[0];
    if (!glbValues || glbValues.width !== 2 || width < 2) return null;
    const exact = printed.slice();
    let next = 0;
    for (const face of faces)
        for (const k of face) {
            const at = glbCorners[next++];
            if (at === undefined || 2 * at + 1 >= glbValues.values.length) return null;
            const u = glbValues.values[2 * at], v = f32(1 - glbValues.values[2 * at + 1]);
            if (!printedAs(u, printed[k * width]) || !printedAs(v, printed[k * width + 1])) return null;
            exact[k * width] = u;
            exact[k * width + 1] = v;
        }
    return next === glbCorners.length ? exact : null;
}

// The scene's meshes with their positions and vertex colours at the importer's own
// precision where the binary export gives them, each from the first primitive not yet
// used that matches it corner for corner: those after the last one taken first, then the
// ones passed over (the export lists a node's meshes in the node's order, which need not
// be the scene's); a mesh none matches keeps the printed values.
function withExactValues(scene, glb) {
    const primitives = (glb?.json.meshes || []).flatMap((m) => m.primitives || []);
    const used = new Array(primitives.length).fill(false);
    let from = 0;
    return (scene.meshes || []).map((mesh) => {
        const faces = (mesh.faces || []).filter((f) => f.length >= 3);
        for (let k = 0; k < primitives.length; ++k) {
            const p = (from + k) % primitives.length;
            if (used[p]) continue;
            const primitive = primitives[p];
            const corners = primitive.indices !== undefined ? accessorValues(glb, primitive.indices) : null;
            if (!corners || (primitive.mode ?? 4) !== 4) continue;
            const attribute = (name) => (primitive.attributes?.[name] !== undefined ? accessorValues(glb, primitive.attributes[name]) : null);
            const vertices = exactThroughCorners(mesh.vertices, 3, faces, corners.values, attribute('POSITION'));
            if (!vertices) continue;
            used[p] = true;
            from = p + 1;
            const colours = mesh.colors?.[0] && exactThroughCorners(mesh.colors[0], 4, faces, corners.values, attribute('COLOR_0'));
            const uvs = mesh.texturecoords?.[0] && exactTexcoords(mesh, faces, corners.values, attribute('TEXCOORD_0'));
            // The glTF export scales normals to unit length: they serve where that left
            // them as printed, as it does a normal of unit length in single precision.
            const normals = mesh.normals && exactThroughCorners(mesh.normals, 3, faces, corners.values, attribute('NORMAL'));
            return { ...mesh, vertices, ...(colours ? { colors: [colours, ...mesh.colors.slice(1)] } : {}),
                ...(normals ? { normals } : {}), ...(uvs ? { texturecoords: [uvs, ...mesh.texturecoords.slice(1)] } : {}) };
        }
        return mesh;
    });
}

// The node tree with every transformation at the importer's precision where the binary
// export gives it: its nodes are the tree's, one for one in the same order, each with its
// matrix by columns (left out where the importer takes it for the identity). A scene with
// animations has each split into translation, rotation and scale instead, of which only
// the translation is the matrix's own (its last column, copied); the rest stays printed,
// and a node turned or scaled so, and every node below it, is marked `rounded`.
const kTranslation = [3, 7, 11];

// The printed transformation with the translation of the export's split.
function withTranslation(printed, own) {
    const exact = printed.slice();
    kTranslation.forEach((at, k) => { exact[at] = own.translation[k]; });
    return exact;
}

const kNoTurn = [0, 0, 0, 1];
const kDiagonal = [0, 5, 10];
const turns = (own) => !!own.rotation && own.rotation.some((v, i) => v !== kNoTurn[i]);

// The printed transformation with the export's translation and, where it turns nothing and
// the printed matrix scales along the axes alone, its scale (each the length of a column,
// so the diagonal itself); null where the turn or the scale is known only as printed.
function withSplitParts(printed, own) {
    const exact = withTranslation(printed, own);
    if (turns(own)) return null;
    if (!own.scale) return exact;
    const alongAxes = printed.every((v, i) => i % 4 === 3 || i >= 12 || kDiagonal.includes(i) || v === 0);
    if (!alongAxes || !kDiagonal.every((at, k) => printedAs(own.scale[k], printed[at]))) return null;
    kDiagonal.forEach((at, k) => { exact[at] = own.scale[k]; });
    return exact;
}

function withExactTransformations(node, glb) {
    const nodes = glb?.json.nodes || [];
    const visit = (printed, at, roundedAbove) => {
        // The export leaves out the name of a node that has none.
        const node = nodes[at], own = node && (node.name ?? '') === (printed.name ?? '') ? node : undefined;
        const transformation = printed.transformation || kIdentity;
        let exact = transformation, rounded = roundedAbove;
        if (own && Array.isArray(own.matrix) && own.matrix.length === 16) {
            const rows = kIdentity.map((_, i) => own.matrix[4 * (i % 4) + Math.floor(i / 4)]);
            if (rows.every((v, i) => v === transformation[i] || printedAs(v, transformation[i]))) exact = rows;
        } else if (own && Array.isArray(own.translation) && own.translation.length === 3 &&
                   kTranslation.every((at, k) => printedAs(own.translation[k], transformation[at]))) {
            const split = withSplitParts(transformation, own);
            exact = split || withTranslation(transformation, own);
            rounded ||= !split;
        }
        const children = (printed.children || []).map((child, i) => visit(child, node?.children?.[i], rounded));
        return { ...printed, transformation: exact.map(f32), children, rounded };
    };
    return visit(node, glb?.json.scenes?.[glb.json.scene ?? 0]?.nodes?.[0], false);
}

// ---- The file's own faces ------------------------------------------------------------
// The importer of the page cuts every polygon into triangles; they are put together again
// where they show the polygon (see polygons-from-triangles.js).

// The native reader sorts a mesh of triangles and larger polygons into two, triangles
// first, each with its vertices in the order its faces first reach them.
function sortedByKind(faces) {
    const triangles = faces.filter((f) => f.length === 3), polygons = faces.filter((f) => f.length > 3);
    if (!triangles.length || !polygons.length) return null;
    return [triangles, polygons].map((part) => {
        const order = [], renumbered = new Map();
        const corners = part.map((face) => face.map((k) => {
            if (!renumbered.has(k)) renumbered.set(k, order.push(k) - 1);
            return renumbered.get(k);
        }));
        return { faces: corners, order };
    });
}

// What the native reader's check of a mesh's data leaves of one mesh (`part`: faces
// numbering the vertices `order` lists): normals go when one its faces reach is of no
// length or not a number, texture coordinates when all its faces reach are one (or the
// page's importer made them), and
// the mesh when its positions are. Vertices the dropped data alone kept apart are one
// again, the first in `order` standing for the rest. Null for no mesh.
function cleaned(mesh, part) {
    const reached = new Array(part.order.length).fill(false);
    for (const face of part.faces) for (const k of face) reached[k] = true;
    const uvWidth = mesh.numuvcomponents?.[0] || 2;
    const vectorOf = (values, width) => (k) => {
        const at = part.order[k] * width;
        return [0, 1, 2].map((c) => (c < width ? f32(values[at + c]) : 0));
    };
    // As the check compares: each vertex its faces reach with the one before it.
    const allOne = (vectorAt) => {
        let reachedCount = 0, differs = false;
        for (let k = 0; k < reached.length; ++k) {
            if (!reached[k]) continue;
            ++reachedCount;
            if (k > 0 && vectorAt(k).some((c, i) => c !== vectorAt(k - 1)[i])) differs = true;
        }
        return reachedCount > 1 && !differs;
    };
    const position = vectorOf(mesh.vertices, 3);
    if (allOne(position)) return null;
    const normal = mesh.normals && vectorOf(mesh.normals, 3);
    const normals = !!normal && !reached.some((r, k) => r && (normal(k).every((c) => c === 0) || normal(k).some((c) => !Number.isFinite(c))));
    const uv = mesh.texturecoords?.[0] && vectorOf(mesh.texturecoords[0], uvWidth);
    // Coordinates of no components the page's importer made itself from a material's
    // projection (a sphere, a cylinder, a plane), which the native reader does not do.
    const made = mesh.numuvcomponents?.[0] === 0;
    const uvs = !!uv && !made && !allOne(uv);
    if (normals === !!normal && uvs === !!uv) return { faces: part.faces, order: part.order, normals, uvs };
    const colour = mesh.colors?.[0] && ((k) => mesh.colors[0].slice(4 * part.order[k], 4 * part.order[k] + 4).map(f32));
    const first = new Map(), order = [], renumbered = [];
    for (let k = 0; k < part.order.length; ++k) {
        const key = [position(k), normals ? normal(k) : [], uvs ? uv(k) : [], colour ? colour(k) : []].flat().join(' ');
        if (!first.has(key)) first.set(key, order.push(part.order[k]) - 1);
        renumbered.push(first.get(key));
    }
    return { faces: part.faces.map((f) => f.map((k) => renumbered[k])), order, normals, uvs };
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

// ---- Textures ---------------------------------------------------------------------------
// A material's colour texture as the native reader finds it: the base colour's, else the
// diffuse one's, embedded in the file ("*N") or a file beside it (among `companions`, by
// its last part); the first one named decides, found or not.
const kBaseColour = 12, kDiffuse = 1;

function base64Bytes(text) {
    return Uint8Array.from(atob(String(text).trim()), (c) => c.charCodeAt(0));
}

// An embedded texture of the JSON export: an image file's bytes, or texels by rows of
// [r, g, b, a]; null when it holds neither whole.
function embeddedTexture(t) {
    if (!t || !t.data) return null;
    if (!t.height) return { bytes: base64Bytes(t.data), width: 0, height: 0 };
    if (!Array.isArray(t.data) || t.data.length !== t.height) return null;
    const rgba = new Uint8Array(t.width * t.height * 4);
    for (let y = 0; y < t.height; ++y) {
        const row = t.data[y];
        if (!Array.isArray(row) || row.length !== t.width) return null;
        for (let x = 0; x < t.width; ++x) rgba.set(row[x], (y * t.width + x) * 4);
    }
    return { bytes: rgba, width: t.width, height: t.height };
}

function materialTexture(scene, material, index, companions, glb) {
    for (const semantic of [kBaseColour, kDiffuse]) {
        const p = (material.properties || []).find((q) => q.key === '$tex.file' && q.semantic === semantic && (q.index || 0) === 0);
        if (!p || !p.value) continue;
        const name = String(p.value);
        if (name.startsWith('*')) return embeddedTexture(scene.textures?.[parseInt(name.slice(1), 10)]);
        // Embedded under a file's name: the binary export holds its bytes as the image of
        // the material's colour texture; where it cannot export the scene, a file that
        // embeds one texture a material names them alike, in the same order.
        if (scene.textures?.length) {
            const image = glbImage(glb, index);
            if (image) return { bytes: image, width: 0, height: 0 };
            if (!glb && scene.textures.length === scene.materials.length) return embeddedTexture(scene.textures[index]);
        }
        const last = name.replace(/\\/g, '/').split('/').pop();
        const file = companions.find((c) => c.name === last);
        return file ? { bytes: new Uint8Array(file.bytes), width: 0, height: 0 } : null;
    }
    return null;
}

// The bytes of the image the binary export gives material `index` as its colour texture,
// where the export holds them (an embedded texture); else null.
function glbImage(glb, index) {
    const json = glb?.json;
    const texture = json?.materials?.[index]?.pbrMetallicRoughness?.baseColorTexture;
    const image = texture && json.images?.[json.textures?.[texture.index]?.source];
    const view = image && image.bufferView !== undefined ? json.bufferViews?.[image.bufferView] : null;
    if (!view || !glb.bin) return null;
    const start = view.byteOffset || 0;
    return start + view.byteLength <= glb.bin.byteLength ? glb.bin.slice(start, start + view.byteLength) : null;
}

// ---- Files the native reader refuses -------------------------------------------------
// Debian's version of the importer, which the native program links, gives up on some
// files the page's newer one reads; the page refuses them too, with the native line.

function nodeNames(root) {
    const names = [];
    const visit = (node) => {
        names.push(node.name);
        for (const child of node.children || []) visit(child);
    };
    if (root) visit(root);
    return names;
}

// The native line for a scene the native reader refuses, or null. A LightWave object
// without layers of its own gets the importer's default layer, whose number the older
// version also gives the root, so that it builds no tree; and the older version's check
// of the scene wants a node of its name for every camera and light (cameras first).
function nativeRefusal(scene) {
    const names = nodeNames(scene.rootnode);
    if (names.includes('<LWODefault>')) return 'LWO: Unable to build a valid node graph';
    for (const [kind, list] of [['mCameras', scene.cameras], ['mLights', scene.lights]]) {
        const at = (list || []).findIndex((item) => !names.includes(item.name));
        if (at >= 0) return `Validation failed: aiScene::${kind}[${at}] has no corresponding node in the scene graph (${list[at].name})`;
    }
    return null;
}

// ---- An up axis the page's importer does not hand on ---------------------------------
// The native reader turns an FBX file by the up axis of its global settings, which the
// JSON export leaves out; the page takes +y. Where the file's settings say another axis,
// or say it in a form not read here, the page refuses the file rather than turn it
// otherwise. The settings are properties of a name, three words and an integer: in a text
// file `P: "UpAxis", "int", "Integer", "",2`, in a binary one each word a length-prefixed
// string record ('S') and the integer a 32-bit one ('I').
const kUpAxisSettings = ['UpAxis', 'UpAxisSign'];
const kUpAxisUnknown = 'the page\'s importer does not say an FBX file\'s up axis, and this file\'s is not +y ' +
    '(voxira render turns it by it)';

// The values of the settings `name` in the FBX file's bytes, null where one cannot be read.
function fbxSettings(bytes, name) {
    const text = new TextDecoder('latin1').decode(bytes);
    const values = [];
    if (!text.startsWith('Kaydara FBX Binary')) {
        const property = new RegExp(`"${name}"\\s*,\\s*"int"\\s*,\\s*"Integer"\\s*,\\s*"[^"]*"\\s*,\\s*(-?\\d+)`, 'g');
        for (const match of text.matchAll(property)) values.push(Number(match[1]));
        return values;
    }
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const record = `S${String.fromCharCode(name.length)}\0\0\0${name}`;
    for (let at = text.indexOf(record); at >= 0; at = text.indexOf(record, at + 1)) {
        let next = at + record.length;
        for (let word = 0; word < 3; ++word) {
            if (text[next] !== 'S' || next + 5 > bytes.length) return null;
            next += 5 + view.getUint32(next + 1, true);
        }
        if (text[next] !== 'I' || next + 5 > bytes.length) return null;
        values.push(view.getInt32(next + 1, true));
    }
    return values;
}

// Whether an FBX file's settings may name an up axis other than +y (axis 1, sign 1).
function fbxUpAxisUnknown(fileName, bytes) {
    if (extensionOf(fileName) !== 'fbx') return false;
    return kUpAxisSettings.some((name) => {
        const values = fbxSettings(bytes, name);
        return values === null || values.some((v) => v !== 1);
    });
}

// ---- Meshes the page's importer hands over otherwise than it read them -------------
// Its JSON export hands a mesh of more than 65,536 vertices over in parts of at most that
// many (a part ends where the next face's new corners would not fit), under the mesh's
// name and material, one after another; and its sorting of a mesh's points, lines and
// faces into meshes of one kind each, like that split, drops the mark of a mesh whose
// polygons it cut into triangles.
const kExportPartVertices = 1 << 16;
const kPoints = 1, kLines = 2;
const kExportSplit = 'the page\'s importer hands meshes of more than 65,536 vertices over in parts, not whole as ' +
    'voxira render reads them';
const kUnmarkedCut = 'the page\'s importer cut polygons of a mesh that also holds points or lines into triangles ' +
    'without saying which (voxira render reads them whole)';

// Whether meshes `a` and `b` may be parts of one mesh of the importer's.
const sameSource = (a, b) => !!a && !!b && a.name === b.name && (a.materialindex || 0) === (b.materialindex || 0);

// Why the scene's meshes are not the ones the importer read, or null. A mesh of
// triangles beside points or lines of its own is taken for cut when its triangles may be
// put together into quadrilaterals or larger polygons: they may be the file's triangles
// too, and cannot be told apart.
function unfaithfulExport(scene) {
    const meshes = scene.meshes || [];
    for (let i = 0; i + 1 < meshes.length; ++i) {
        const count = meshes[i].vertices.length / 3;
        if (count > kExportPartVertices - 3 && count <= kExportPartVertices && sameSource(meshes[i], meshes[i + 1]))
            return kExportSplit;
    }
    for (let i = 0; i < meshes.length; ++i) {
        const mesh = meshes[i];
        if (mesh.primitivetypes !== kTriangle) continue;
        let sorted = false;
        for (const step of [-1, 1])
            for (let j = i + step; sameSource(mesh, meshes[j]) && !sorted; j += step)
                sorted = (meshes[j].primitivetypes & (kPoints | kLines)) !== 0;
        if (!sorted) continue;
        const faces = mesh.faces || [];
        if (filesFaces(faces, mesh.vertices, true).faces.length !== faces.length) return kUnmarkedCut;
    }
    return null;
}

// `scene` is the importer's JSON export (format 'assjson') of the file `fileName`, one
// neither the native reader refuses nor the export hands over otherwise (see readModel),
// `glb` its binary glTF export (see withExactValues) or null, `companions` the files given
// with it. Returns the mesh, or { error } when the file holds nothing to draw.
export function meshFromAssimp(scene, fileName, glb = null, companions = []) {
    // Every material's diffuse colour, and whether it means anything: the importer's
    // stand-in "DefaultMaterial" and a material without one do not.
    const colours = [], named = [];
    for (const material of scene.materials || []) {
        const diffuse = property(material, '$clr.diffuse');
        const meaningful = property(material, '?mat.name') !== kDefaultMaterial && Array.isArray(diffuse);
        colours.push(meaningful ? diffuse.slice(0, 3) : [0, 0, 0]);
        named.push(meaningful ? 1 : 0);
    }
    const textures = (scene.materials || []).flatMap((material, m) => {
        const texture = materialTexture(scene, material, m, companions, glb);
        return texture ? [{ material: m, ...texture }] : [];
    });

    // The meshes as the native reading bakes them, each object kept apart (see placements).
    const meshes = withExactValues(scene, glb);
    const placed = placements(withExactTransformations(scene.rootnode || {}, glb), meshes.length).filter((p) =>
        meshes[p.mesh].primitivetypes & (kTriangle | kPolygon));
    let cutPolygons = false;
    const pieces = placed.flatMap(({ mesh: number, transform }) => {
        const mesh = meshes[number];
        const count = mesh.vertices.length / 3;
        const files = filesFaces(mesh.faces || [], mesh.vertices, cutMarkOf(meshes, number));
        if (!files.whole) cutPolygons = true;
        const faces = files.faces.filter((f) => f.length >= 3 && f.every((k) => k < count));
        const parts = sortedByKind(faces) || [{ faces, order: Array.from({ length: count }, (_, i) => i) }];
        return parts.flatMap((part) => {
            const piece = cleaned(mesh, part);
            return piece ? [{ mesh, transform, ...piece }] : [];
        });
    });
    if (cutPolygons) return { error: kCutPolygons };
    // A mesh the tree moves is baked into the frame's positions: a turn held to six digits
    // may move a vertex by a unit of the last place, and the frame with it.
    if (placed.some((p) => p.rounded && !isNearIdentity(p.transform))) return { error: kRoundedTurn };
    const allNormals = pieces.every((p) => p.normals);

    const positions = [], normals = [], faceSizes = [], faceMaterials = [], faceMeshes = [], corners = [];
    const faceHasColour = [], faceColours = [], texcoords = [], faceTextured = [];
    let meshCount = 0;
    for (const { mesh, transform, faces, order, uvs: hasUvs } of pieces) {
        const v = mesh.vertices.map(f32), n = mesh.normals?.map(f32);
        const moved = !isNearIdentity(transform);
        const turnNormal = moved && allNormals ? normalMatrix(transform) : null;
        const mirrored = moved && determinant(transform) < 0;
        const material = (mesh.materialindex || 0) < Math.max(colours.length, 1) ? mesh.materialindex || 0 : 0;
        const vertexColours = mesh.colors?.[0] && mesh.colors[0].map(f32);
        const uvs = hasUvs ? mesh.texturecoords[0] : null, uvWidth = mesh.numuvcomponents?.[0] || 2;
        ++meshCount;
        const base = positions.length / 3;
        for (const i of order) {
            const p = [v[3 * i], v[3 * i + 1], v[3 * i + 2]];
            positions.push(...(moved ? transformed(transform, 4, ...p) : p));
            if (allNormals) {
                const q = [n[3 * i], n[3 * i + 1], n[3 * i + 2]];
                normals.push(...(moved ? unitLength(transformed(turnNormal, 3, ...q)) : q));
            }
            texcoords.push(...(uvs ? [f32(uvs[uvWidth * i]), f32(uvs[uvWidth * i + 1])] : [0, 0]));
        }
        const colourOf = vertexColours && order.map((i) => vertexColours.slice(4 * i, 4 * i + 4)).flat();
        for (const face of faces) {
            const ordered = mirrored ? [...face].reverse() : face;
            faceSizes.push(face.length);
            faceMaterials.push(material);
            faceMeshes.push(meshCount - 1);
            for (const k of ordered) corners.push(base + k);
            faceHasColour.push(colourOf ? 1 : 0);
            faceTextured.push(uvs ? 1 : 0);
            faceColours.push(...(colourOf ? meanColour(colourOf, ordered) : [0, 0, 0]));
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
        texcoords: Float64Array.from(texcoords),
        faceTextured: Uint8Array.from(faceTextured),
        textures,
    };
}

// What a model file names beside it, and never a model to read by itself: pictures,
// material libraries, buffers.
const kCompanionFormats = ['png', 'jpg', 'jpeg', 'bmp', 'tga', 'dds', 'gif', 'tif', 'tiff', 'ktx', 'ktx2', 'webp',
    'mtl', 'bin', 'material', 'skin'];

export function isCompanionFile(fileName) {
    return kCompanionFormats.includes(extensionOf(fileName));
}

// Scenes name their objects, models of their own: opened together, the scene is the model.
const kSceneFormats = ['lws'];

// Of files opened together, the model first (a scene, else the first one that is not a
// companion), then the others; null when every one is a companion.
export function modelFirst(files) {
    const model = files.find((f) => kSceneFormats.includes(extensionOf(f.name))) || files.find((f) => !isCompanionFile(f.name));
    return model ? [model, ...files.filter((f) => f !== model)] : null;
}

// The companion a model names, by the last part of the name (as it was written, else in
// any case), or undefined.
function companionNamed(companions, name) {
    const last = String(name).replace(/\\/g, '/').split('/').pop();
    return companions.find((c) => c.name === last) || companions.find((c) => c.name.toLowerCase() === last.toLowerCase());
}

// One export of the importer's scene of the file, its bytes; null when there is none.
// `companions` ({ name, bytes }) are the files it may name beside it: the importer asks
// for them by name, and reads no other file in the file's place when it fails.
function converted(ajs, fileName, bytes, companions, format) {
    const result = ajs.ConvertFile(fileName, format, bytes, (name) => companionNamed(companions, name) !== undefined,
        (name) => companionNamed(companions, name)?.bytes);
    return result.IsSuccess() && result.FileCount() > 0 ? result.GetFile(0).GetContent() : null;
}

// Reads one model file (its name and bytes) with assimpjs (`ajs`, the loaded module),
// with the files it names beside it (a material library, textures, a glTF's buffers)
// where the user gave them.
export function readModel(ajs, fileName, bytes, companions = []) {
    let scene, glb = null;
    try {
        const json = converted(ajs, fileName, bytes, companions, 'assjson');
        if (!json) return { error: 'the file cannot be read as a model' + (companions.length ? '' : ' (open the files it names beside it together with it)') };
        scene = JSON.parse(new TextDecoder().decode(json));
    } catch (e) {
        // The importer gives up on some broken files by failing outright.
        return { error: `the file cannot be read as a model (${e.message})` };
    }
    // Told by the JSON export alone, before the importer reads the file once more.
    const refused = nativeRefusal(scene) || (fbxUpAxisUnknown(fileName, bytes) && kUpAxisUnknown) ||
        unfaithfulExport(scene);
    if (refused) return { error: refused };
    try {
        const binary = converted(ajs, fileName, bytes, companions, 'glb2');
        glb = binary && glbChunks(binary);
    } catch {
        glb = null;  // the printed values serve
    }
    return meshFromAssimp(scene, fileName, glb, companions);
}
