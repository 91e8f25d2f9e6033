// voxira-module.js: the page's frame in WebAssembly, as the native program renders it:
// a mesh in plain arrays (or the built-in scene) in, RGBA rows of the window out.
// Works in the page and under node alike.

import { MeshoptSimplifier } from './meshopt_simplifier.module.js';
import { MeshoptSimplifier as MeshoptClustering } from './meshopt_sloppy.module.js';

// Preparation's simplifier: the library's own WebAssembly (the version the native program
// links), called with preparation's arguments as they are. `heap` is the frame module's
// memory, the other numbers addresses in it and counts; returns the corners kept.
function simplifierOf(library) {
    return (heap, destination, indices, indexCount, positions, vertexCount, stride, targetCount, targetError, options,
        resultError) => {
        const { sbrk, memory, meshopt_simplify: simplify } = library;
        const start = sbrk(0);
        const error = sbrk(4), kept = sbrk(indexCount * 4), from = sbrk(indexCount * 4), at = sbrk(vertexCount * stride);
        new Uint8Array(memory.buffer).set(heap.subarray(indices, indices + indexCount * 4), from);
        new Uint8Array(memory.buffer).set(heap.subarray(positions, positions + vertexCount * stride), at);
        const count = simplify(kept, from, indexCount, at, vertexCount, stride, targetCount, targetError, options,
            resultError ? error : 0);
        const theirs = new Uint8Array(memory.buffer);
        heap.set(theirs.subarray(kept, kept + count * 4), destination);
        if (resultError) heap.set(theirs.subarray(error, error + 4), resultError);
        sbrk(start - sbrk(0));
        return count;
    };
}

// Preparation's rough pass (clustering), from the library version that builds it for the
// page (the same triangles as the native program's on every call preparation makes): the
// frame module's arguments as its C entry point takes them, no corner locked.
function clusteringOf(library) {
    return (heap, destination, indices, indexCount, positions, vertexCount, stride, targetCount, targetError,
        resultError) => {
        // Past what the library's script takes: no rough pass, and the page refuses the model.
        if (targetCount > indexCount || targetCount % 3 !== 0 || stride !== 12) return -1;
        const from = new Uint32Array(heap.buffer.slice(indices, indices + indexCount * 4));
        const at = new Float32Array(heap.buffer.slice(positions, positions + vertexCount * stride));
        const [kept, error] = library.simplifySloppy(from, at, stride / 4, null, targetCount, targetError);
        heap.set(new Uint8Array(kept.buffer, kept.byteOffset, kept.byteLength), destination);
        if (resultError) new DataView(heap.buffer).setFloat32(resultError, error, true);
        return kept.length;
    };
}

// `createVoxira` is the factory of voxira.js (a global in the page, required in node).
export async function loadVoxira(createVoxira, options = {}) {
    await Promise.all([MeshoptSimplifier.ready, MeshoptClustering.ready]);
    const simplifyTriangles = simplifierOf(MeshoptSimplifier.exports());
    const clusterTriangles = clusteringOf(MeshoptClustering);
    return new Voxira(await createVoxira({ ...options, simplifyTriangles, clusterTriangles }));
}

export class Voxira {
    constructor(module) {
        this.module = module;
        this.renderView = module.cwrap('voxira_web_render', 'string', ['string']);
        this.auditView = module.cwrap('voxira_web_audit', 'string', ['string']);
        this.notesText = module.cwrap('voxira_web_notes', 'string', []);
        this.defaultWords = module.cwrap('voxira_web_defaults', 'string', []);
    }

    useDefaultScene() {
        this.module._voxira_web_use_default_scene();
    }

    // mesh: { name, positions (x, y, z each), normals (the same, or null), faceSizes,
    // faceMaterials, faceMeshes, faceHasColour (1 or 0 a face), faceColours (r, g, b of
    // 0..1 each), corners, materialColours (r, g, b of 0..1 each), materialNamed (1 or 0
    // a material), meshCount, linearColours, upAxis, texcoords (u, v a position),
    // faceTextured (1 or 0 a face), textures ([{ material, bytes, width, height }]) },
    // as meshFromAssimp makes it.
    // Returns an error line, or '' when the mesh was taken.
    setMesh(mesh) {
        const m = this.module;
        const blocks = [];
        const copy = (array, Type) => {
            if (!array) return 0;
            const typed = array instanceof Type ? array : Type.from(array);
            const bytes = Math.max(typed.byteLength, 8);
            const at = m._malloc(bytes);
            blocks.push(at);
            new Uint8Array(m.HEAPU8.buffer, at, typed.byteLength).set(new Uint8Array(typed.buffer, typed.byteOffset, typed.byteLength));
            return at;
        };
        try {
            for (const t of mesh.textures || [])
                m._voxira_web_add_texture(t.material, copy(t.bytes, Uint8Array), t.bytes.length, t.width || 0, t.height || 0);
            const nameBytes = new TextEncoder().encode((mesh.name || 'model') + '\0');
            const status = m._voxira_web_set_mesh(
                copy(nameBytes, Uint8Array), copy(mesh.positions, Float64Array), mesh.positions.length / 3,
                copy(mesh.normals, Float64Array), copy(mesh.faceSizes, Uint32Array), copy(mesh.faceMaterials, Uint32Array),
                copy(mesh.faceMeshes, Uint32Array), copy(mesh.faceHasColour, Uint8Array), copy(mesh.faceColours, Float32Array),
                mesh.faceSizes.length, copy(mesh.corners, Uint32Array), copy(mesh.materialColours, Float32Array),
                copy(mesh.materialNamed, Uint8Array), mesh.materialNamed.length, mesh.meshCount,
                mesh.linearColours ? 1 : 0, mesh.upAxis, copy(mesh.texcoords, Float64Array), copy(mesh.faceTextured, Uint8Array));
            return status === 0 ? '' : 'the model names a corner or material it does not hold';
        } finally {
            for (const at of blocks) m._free(at);
        }
    }

    // `view` as words key=value: size=WxH shading= order= outline= grid= perspective=
    // background= angles=X,Y,Z zoom= light=X,Y,Z. Returns { error } or { width, height,
    // rgba } (a copy, top-down rows).
    render(view) {
        let error;
        try {
            error = this.renderView(view);
        } catch (e) {
            // A tree ordering recurses once a level, and a browser's stack holds fewer
            // levels than the native program's.
            if (e instanceof RangeError) return { error: 'the ordering\'s tree is too deep for the page\'s stack (voxira render draws it)' };
            throw e;
        }
        if (error) return { error };
        const m = this.module;
        const width = m._voxira_web_width(), height = m._voxira_web_height();
        const at = m._voxira_web_rgba();
        const rgba = new Uint8ClampedArray(m.HEAPU8.buffer.slice(at, at + width * height * 4));
        return { width, height, rgba, polygons: m._voxira_web_polygons() };
    }

    // The native program's default view, as an object of the words' keys and values.
    defaults() {
        return Object.fromEntries(this.defaultWords().split(' ').map((w) => w.split('=')));
    }

    notes() {
        return this.notesText();
    }

    // The audit table of the current model, as `voxira audit` prints it.
    audit(view) {
        return this.auditView(view);
    }
}

// The words of a view from its fields (names as on the native command line).
export function viewWords(view) {
    const words = [];
    for (const [key, value] of Object.entries(view)) {
        if (value === undefined || value === null || value === '') continue;
        words.push(`${key}=${typeof value === 'boolean' ? (value ? 1 : 0) : value}`);
    }
    return words.join(' ');
}
