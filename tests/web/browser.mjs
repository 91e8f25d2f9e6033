// browser.mjs: the page in headless Chromium against the native program, byte for byte:
// the built-in scene in every shading mode and ordering through the page's own controls,
// and real models opened through its file input. One screenshot of the page is kept.
//   VOXIRA_WEB=build/web VOXIRA=build/release/host/voxira CHROMIUM=/usr/bin/chromium \
//     node browser.mjs OUTPUT_FOLDER model...
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { companionsOf, firstDifference, kOrders, kShadings, nativeFrame, npmRequire, setting, viewOf } from './common.mjs';

const web = path.resolve(setting('VOXIRA_WEB'));
const voxira = path.resolve(setting('VOXIRA'));
const chromiumPath = setting('CHROMIUM');
const [output, ...models] = process.argv.slice(2);
const require = npmRequire(path.join(web, 'npm'));
const { PNG } = require('pngjs');
const { chromium } = require('playwright-core');
const { isCompanionFile } = await import(path.join(web, 'site', 'mesh-from-assimp.js'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'voxira-browser-'));
fs.mkdirSync(output, { recursive: true });

function freePort() {
    return new Promise((resolve, reject) => {
        const probe = net.createServer();
        probe.once('error', reject);
        probe.listen(0, '127.0.0.1', () => {
            const { port } = probe.address();
            probe.close(() => resolve(port));
        });
    });
}

// The page's own static server, as `make serve-web` runs it, on loopback only.
async function startServer() {
    const port = await freePort();
    const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '--directory', path.join(web, 'site'), String(port)],
        { stdio: 'ignore' });
    for (let tries = 0; tries < 100; ++tries) {
        const up = await new Promise((resolve) => {
            const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
            socket.once('error', () => resolve(false));
        });
        if (up) return { server, origin: `http://127.0.0.1:${port}` };
        await new Promise((r) => setTimeout(r, 50));
    }
    server.kill();
    throw new Error('the page server did not start');
}

const kFlags = ['outline', 'grid', 'perspective'];  // flags of the command line, 0 or 1 in the address

// The view the page's address names, as the page's words and the command line's options.
function viewFromAddress(address) {
    const words = [], args = [];
    for (const [key, value] of new URL(address).searchParams) {
        if (key === 'model') continue;
        words.push(`${key}=${value}`);
        if (!kFlags.includes(key)) args.push(`--${key}`, value);
        else if (value === '1') args.push(`--${key}`);
    }
    return { words: words.join(' '), args };
}

const { server, origin } = await startServer();
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'voxira-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: process.getuid() !== 0,  // no sandbox only for root, which it refuses
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
});
let failures = 0;
try {
    // Nothing leaves the machine: every request but the page's own server is refused.
    await context.route('**/*', (route) => (route.request().url().startsWith(origin + '/') ? route.continue() : route.abort()));
    const page = context.pages()[0] || (await context.newPage());
    page.on('pageerror', (e) => { console.log(`FAIL page error: ${e.message}`); ++failures; });

    let frames = 0;
    // Waits for the page's next frame and reads the canvas back.
    async function nextFrame() {
        await page.waitForFunction((n) => Number(document.body.dataset.frames || 0) > n || document.body.dataset.state === 'error',
            frames, { timeout: 60000 });
        const state = await page.evaluate(() => ({ state: document.body.dataset.state, status: document.getElementById('status').textContent,
            frames: Number(document.body.dataset.frames || 0) }));
        frames = state.frames;
        if (state.state === 'error') return { error: state.status };
        const data = await page.evaluate(() => {
            const c = document.getElementById('frame');
            const pixels = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let text = '';
            for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
            return { width: c.width, height: c.height, rgba: btoa(text) };
        });
        return { width: data.width, height: data.height, rgba: new Uint8Array(Buffer.from(data.rgba, 'base64')) };
    }
    function compare(label, mine, model, view) {
        const why = mine.error || firstDifference(mine, nativeFrame(voxira, model, view.args, work, PNG));
        console.log(`${why ? 'FAIL' : 'ok  '} ${label} ${view.words}${why ? ': ' + why : ''}`);
        if (why) ++failures;
    }

    const started = Date.now();
    const steps = [];
    await page.goto(`${origin}/?size=320x240&shading=none&order=depth`);
    let mine = await nextFrame();
    const startup = await page.evaluate(() => window.voxiraStartupMs);
    console.log(`page: first frame ${startup.toFixed(0)} ms after navigation (${Date.now() - started} ms with the browser's own start)`);
    // One control changed at a time, each a frame of its own: the shadings back and forth
    // within each ordering.
    let shown = { shading: 'none', order: 'depth' };
    kOrders.forEach((order, o) => {
        for (const shading of o % 2 ? [...kShadings].reverse() : kShadings) steps.push({ shading, order });
    });
    for (const step of steps) {
        const key = step.order !== shown.order ? 'order' : step.shading !== shown.shading ? 'shading' : null;
        if (key) {
            await page.selectOption(`#${key}`, step[key]);
            mine = await nextFrame();
            shown = step;
        }
        compare('built-in scene', mine, null, viewOf(step.shading, step.order));
    }
    // The address keeps the view: reopening it gives the same frame.
    const address = page.url();
    await page.goto(address);
    frames = 0;
    compare('built-in scene reopened', await nextFrame(), null, viewOf(shown.shading, shown.order));
    // Drag to turn and wheel to zoom, as the native window does; the address then names
    // the view the frame shows.
    const box = await page.locator('#frame').boundingBox();
    await page.mouse.move(box.x + 100, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(box.x + 130, box.y + 90, { steps: 1 });
    await page.mouse.up();
    compare('built-in scene dragged', await nextFrame(), null, viewFromAddress(page.url()));
    await page.mouse.wheel(0, -100);
    compare('built-in scene zoomed', await nextFrame(), null, viewFromAddress(page.url()));
    await page.screenshot({ path: path.join(output, 'page.png') });

    // A model of the built-in set named by the address (the depth sort takes it whole).
    const wuson = path.join(web, 'site', 'models', 'Wuson.ply');
    if (fs.existsSync(wuson)) {
        await page.goto(`${origin}/?model=models/Wuson.ply&size=320x240&shading=gouraud&order=depth`);
        frames = 0;
        compare('Wuson.ply by address', await nextFrame(), wuson, viewFromAddress(page.url()));
    }

    // The models in Phong shading, the mode that asks most of the arithmetic.
    await page.selectOption('#shading', 'phong');
    await nextFrame();
    shown.shading = 'phong';
    for (const model of models) {
        // The model with the files it names beside it, opened together as a user would.
        await page.setInputFiles('#model-file', [model, ...companionsOf(model, isCompanionFile)]);
        mine = await nextFrame();
        let order = shown.order;
        for (const next of kOrders) {
            if (next !== order) {
                await page.selectOption('#order', next);
                mine = await nextFrame();
                order = next;
            }
            compare(path.basename(model), mine, model, viewFromAddress(page.url()));
        }
        shown.order = order;
    }
} finally {
    await context.close();
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failures ? 1 : 0);
