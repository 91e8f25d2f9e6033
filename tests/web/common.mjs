// common.mjs: what the web tests share: the npm modules of the build folder, the native
// program's frame of a view as RGBA, and the views every test walks.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

export const kShadings = ['none', 'lambert', 'gouraud', 'phong'];
export const kOrders = ['depth', 'hidden', 'bsp', 'bsp-insert'];

// The build's folders: build/web (module, site, npm modules) and the native program.
export function setting(name) {
    const value = process.env[name];
    if (!value) throw new Error(`${name} is not set`);
    return value;
}

export function npmRequire(npmFolder) {
    return createRequire(path.resolve(npmFolder, 'package.json'));
}

// What the tests under node take from the build: the native program, the npm modules, the
// page's frame module (loaded), its reader (readModel, isCompanionFile) and the importer.
export async function loadUnderNode() {
    const web = setting('VOXIRA_WEB');
    const require = npmRequire(path.join(web, 'npm'));
    const site = path.resolve(web, 'site');
    const { loadVoxira } = await import(path.join(site, 'voxira-module.js'));
    return {
        voxira: path.resolve(setting('VOXIRA')),
        PNG: require('pngjs').PNG,
        frame: await loadVoxira(require(path.join(site, 'voxira.js'))),
        reader: await import(path.join(site, 'mesh-from-assimp.js')),
        ajs: await require('assimpjs')(),
    };
}

// The native frame of `args` (voxira render's options), decoded from its PNG.
export function nativeFrame(voxira, model, args, workFolder, PNG) {
    const out = path.join(workFolder, `native-${args.join('_').replace(/[^A-Za-z0-9_.-]/g, '')}.png`);
    try {
        execFileSync(voxira, ['render', ...(model ? [model] : []), '-o', out, ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
    } catch (e) {
        throw new Error(`voxira render ${args.join(' ')}: ${String(e.stderr).trim()}`);
    }
    const png = PNG.sync.read(fs.readFileSync(out));
    return { width: png.width, height: png.height, rgba: new Uint8Array(png.data) };
}

// The view both sides render, as the page's words and as the command line's options.
export function viewOf(shading, order, extra = {}) {
    const page = { size: '320x240', shading, order, ...extra };
    const words = Object.entries(page).map(([k, v]) => `${k}=${v}`).join(' ');
    const args = [];
    for (const [k, v] of Object.entries(page)) {
        if (v === 'on') args.push(`--${k}`);  // a flag of the command line
        else args.push(`--${k}`, String(v));
    }
    return { words, args };
}

// Where two frames differ first, or null when they are the same bytes.
export function firstDifference(a, b) {
    if (a.width !== b.width || a.height !== b.height) return `size ${a.width}x${a.height} against ${b.width}x${b.height}`;
    for (let i = 0; i < a.rgba.length; ++i)
        if (a.rgba[i] !== b.rgba[i]) {
            const p = i >> 2;
            return `pixel (${p % a.width}, ${Math.floor(p / a.width)}) channel ${i & 3}: ${a.rgba[i]} against ${b.rgba[i]}`;
        }
    return null;
}

// The files beside a model that it may name, as a user opens them with it: pictures,
// material libraries, buffers (`isCompanion` tells them, as the page does), and the parts
// whose names begin with its own (a part named NAME_a or NAME_d belongs to NAME).
export function companionsOf(model, isCompanion) {
    const folder = path.dirname(model), stem = path.basename(model).replace(/\.[^.]*$/, '').replace(/_[ad]$/i, '');
    return fs.readdirSync(folder).filter((name) => name !== path.basename(model) && fs.statSync(path.join(folder, name)).isFile() &&
        (isCompanion(name) || name.startsWith(stem))).map((name) => path.join(folder, name));
}

// The files beside a model as readModel takes them, each read when asked for: the page's
// importer and reader take from them what the model names (a material library, textures,
// a scene's objects), as the native program finds it in the model's folder.
export function companionFiles(model) {
    const folder = path.dirname(model);
    return fs.readdirSync(folder).filter((name) => name !== path.basename(model) && fs.statSync(path.join(folder, name)).isFile())
        .map((name) => ({ name, get bytes() { return fs.readFileSync(path.join(folder, name)); } }));
}

// A small seeded generator (mulberry32), so that a failing seed can be run again.
export function generator(seed) {
    let a = seed >>> 0;
    return () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = Math.imul(a ^ (a >>> 15), 1 | a);
        t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}
