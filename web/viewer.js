// viewer.js: the page: the frame of the chosen model and view in a canvas at one frame
// pixel per screen pixel, the controls of the native window, a model file by drop or
// picker, and the view kept in the address so that a link reopens the very frame.
import { loadVoxira, viewWords } from './voxira-module.js';
import { modelFirst, readModel } from './mesh-from-assimp.js';

const kDegreesPerPixel = 0.5;  // as the native window turns
const kZoomPerNotch = 1.25;
const kAddressKeys = ['model', 'size', 'shading', 'order', 'outline', 'grid', 'perspective', 'background', 'angles', 'zoom'];
const kShadingKeys = { 1: 'none', 2: 'lambert', 3: 'gouraud', 4: 'phong' };
const kOrders = ['depth', 'hidden', 'bsp', 'bsp-insert'];

const $ = (id) => document.getElementById(id);
const canvas = $('frame'), status = $('status');
let voxira = null, importer = null;
let view = {}, shown = {}, defaultView = {}, modelName = 'built-in scene', frames = 0, pending = false;

function say(text, state) {
    status.textContent = text;
    document.body.dataset.state = state;
}

// The view the address names, over `defaults`; with `address` false, the defaults alone.
function fromAddress(defaults, address = true) {
    const query = new URLSearchParams(address ? location.search : '');
    const v = { ...defaults, model: '' };
    for (const key of kAddressKeys) if (query.has(key)) v[key] = query.get(key);
    v.angles = v.angles.split(',').map(Number);
    v.zoom = Number(v.zoom);
    for (const key of ['outline', 'grid', 'perspective']) v[key] = v[key] === '1' || v[key] === 'on' || v[key] === true;
    return v;
}

function toAddress() {
    const query = new URLSearchParams();
    for (const key of kAddressKeys) {
        const value = view[key];
        if (key === 'model' && !value) continue;
        query.set(key, typeof value === 'boolean' ? (value ? '1' : '0') : Array.isArray(value) ? value.join(',') : String(value));
    }
    history.replaceState(null, '', '?' + query.toString());
}

function words(v) {
    const { model, ...rest } = v;
    return viewWords({ ...rest, angles: v.angles.join(','), outline: v.outline ? 'on' : 'off', grid: v.grid ? 'on' : 'off',
        perspective: v.perspective ? 'on' : 'off' });
}

function showControls() {
    for (const key of ['size', 'shading', 'order', 'background']) $(key).value = view[key];
    for (const key of ['outline', 'grid', 'perspective']) $(key).checked = view[key];
    if (view.model && ![...$('model').options].some((o) => o.value === view.model)) $('model').add(new Option(view.model, view.model));
    $('model').value = view.model;
}

// Renders the view; a view the frame refuses (a zoom past its limit) goes back to the
// last one shown.
function draw() {
    pending = false;
    const started = performance.now();
    const frame = voxira.render(words(view));
    const took = performance.now() - started;
    if (frame.error) {
        say(`${modelName}: ${frame.error}`, 'error');
        // An address whose view cannot be drawn falls back to the defaults; a control
        // pushed past its limit, to the view last shown.
        const fallback = shown.size ? shown : { ...defaultView, model: view.model };
        if (words(fallback) !== words(view)) {
            view = { ...fallback };
            showControls();
            redraw();
        }
        return;
    }
    if (canvas.width !== frame.width || canvas.height !== frame.height) {
        canvas.width = frame.width;
        canvas.height = frame.height;
    }
    // One frame pixel to one screen pixel, whatever the screen's scale.
    canvas.style.width = `${frame.width / devicePixelRatio}px`;
    canvas.style.height = `${frame.height / devicePixelRatio}px`;
    canvas.getContext('2d').putImageData(new ImageData(frame.rgba, frame.width, frame.height), 0, 0);
    shown = { ...view };
    toAddress();
    ++frames;
    document.body.dataset.frames = String(frames);
    if (frames === 1) window.voxiraStartupMs = performance.now();
    say(`${modelName}: ${frame.polygons} polygons, frame ${took.toFixed(1)} ms`, 'ready');
    $('notes').textContent = voxira.notes();
}

function redraw() {
    if (!pending) {
        pending = true;
        requestAnimationFrame(draw);
    }
}

async function assimp() {
    if (!importer) importer = await globalThis.assimpjs();
    return importer;
}

async function openModel(fileName, bytes, companions = []) {
    say(`reading ${fileName}…`, 'loading');
    const mesh = readModel(await assimp(), fileName, new Uint8Array(bytes), companions);
    if (mesh.error) importer = null;  // an importer that gave up may be left broken: the next file gets a new one
    const error = mesh.error || voxira.setMesh(mesh);
    if (error) {
        say(`${fileName}: ${error}`, 'error');
        return false;
    }
    modelName = fileName;
    $('audit').hidden = true;
    return true;
}

// A model of the built-in set or any address on this server (none elsewhere).
async function openAddress(address) {
    if (!address) {
        voxira.useDefaultScene();
        modelName = 'built-in scene';
        return true;
    }
    const url = new URL(address, location.href);
    if (url.origin !== location.origin) {
        say(`${address}: only models on this server can be opened by address`, 'error');
        return false;
    }
    const response = await fetch(url);
    if (!response.ok) {
        say(`${address}: ${response.status} ${response.statusText}`, 'error');
        return false;
    }
    return openModel(url.pathname.split('/').pop(), await response.arrayBuffer());
}

// Files opened together: the model and the files it names beside it, in any order.
async function openFiles(fileList) {
    const files = modelFirst([...fileList]);
    if (!files) {
        say(`${[...fileList].map((f) => f.name).join(', ')}: no model file among them`, 'error');
        return;
    }
    const [file, ...others] = files;
    const companions = await Promise.all(others.map(async (f) => ({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) })));
    if (await openModel(file.name, await file.arrayBuffer(), companions)) {
        view.model = '';  // a local file has no address to keep
        $('model').value = '';
        redraw();
    }
}

function wireControls() {
    for (const key of ['size', 'shading', 'order', 'background'])
        $(key).addEventListener('change', () => { view[key] = $(key).value; redraw(); });
    for (const key of ['outline', 'grid', 'perspective'])
        $(key).addEventListener('change', () => { view[key] = $(key).checked; redraw(); });
    $('model').addEventListener('change', async () => {
        view.model = $('model').value;
        if (await openAddress(view.model)) redraw();
    });
    $('model-file').addEventListener('change', () => { if ($('model-file').files.length) openFiles($('model-file').files); });
    const drop = document.body;
    drop.addEventListener('dragover', (e) => { e.preventDefault(); $('drop').classList.add('dropping'); });
    drop.addEventListener('dragleave', () => $('drop').classList.remove('dropping'));
    drop.addEventListener('drop', (e) => {
        e.preventDefault();
        $('drop').classList.remove('dropping');
        if (e.dataTransfer.files.length) openFiles(e.dataTransfer.files);
    });
    canvas.addEventListener('pointerdown', (e) => { canvas.setPointerCapture(e.pointerId); canvas.style.cursor = 'grabbing'; });
    canvas.addEventListener('pointerup', (e) => { canvas.releasePointerCapture(e.pointerId); canvas.style.cursor = ''; });
    canvas.addEventListener('pointermove', (e) => {
        if (!canvas.hasPointerCapture(e.pointerId) || (!e.movementX && !e.movementY)) return;
        view.angles = [(view.angles[0] + e.movementY * kDegreesPerPixel) % 360, (view.angles[1] + e.movementX * kDegreesPerPixel) % 360, view.angles[2]];
        redraw();
    });
    canvas.addEventListener('wheel', (e) => {
        e.preventDefault();
        if (!e.deltaY) return;
        view.zoom = view.zoom * Math.pow(kZoomPerNotch, e.deltaY < 0 ? 1 : -1);
        redraw();
    }, { passive: false });
    canvas.addEventListener('keydown', (e) => {
        const k = e.key.toLowerCase();
        if (kShadingKeys[k]) view.shading = kShadingKeys[k];
        else if (k === 'o') view.order = kOrders[(kOrders.indexOf(view.order) + 1) % kOrders.length];
        else if (k === 'l') view.outline = !view.outline;
        else if (k === 'g') view.grid = !view.grid;
        else if (k === 'p') view.perspective = !view.perspective;
        else if (k === 'b') view.background = view.background === 'black' ? 'white' : 'black';
        else return;
        showControls();
        redraw();
    });
    $('audit-button').addEventListener('click', () => {
        say(`${modelName}: auditing the orderings…`, 'auditing');
        setTimeout(() => {
            const { shading, order, ...rest } = view;
            $('audit').textContent = voxira.audit(words({ ...rest, shading: 'gouraud', order: 'depth' }));
            $('audit').hidden = false;
            say(`${modelName}: audit done`, 'ready');
        }, 0);
    });
}

async function listModels() {
    try {
        const response = await fetch('models/index.txt');
        if (!response.ok) return;
        for (const name of (await response.text()).split('\n').filter(Boolean))
            $('model').add(new Option(name, `models/${name}`));
    } catch {
        // no built-in set: the built-in scene alone
    }
}

async function start() {
    voxira = await loadVoxira(globalThis.createVoxira);
    await listModels();
    defaultView = fromAddress(voxira.defaults(), false);
    view = fromAddress(voxira.defaults());
    showControls();
    wireControls();
    if (await openAddress(view.model)) draw();
}

start().catch((e) => say(`the page could not start: ${e.message}`, 'error'));
