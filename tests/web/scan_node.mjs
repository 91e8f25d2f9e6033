// scan_node.mjs: model files read by the page's importer and by the native program, one
// view each (or every ordering), and whether the two frames are the same bytes. A model
// both refuse agrees; one line a model, then the counts.
//   VOXIRA_WEB=build/web VOXIRA=build/release/host/voxira \
//     node --no-experimental-fetch scan_node.mjs [--report] [--every-order] [--page-refuses] MODEL_OR_FOLDER...
// Without --report a model whose frames differ fails the run. With --page-refuses every
// model is one the page must refuse with a line (its importer hands it over otherwise than
// the native reader reads it), and one it draws fails the run.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { companionFiles, firstDifference, kOrders, loadUnderNode, viewOf } from './common.mjs';

const { voxira, PNG, frame, reader: { readModel }, ajs } = await loadUnderNode();

const args = process.argv.slice(2);
const report = args.includes('--report');
const orders = args.includes('--every-order') ? kOrders : ['depth'];
const pageRefuses = args.includes('--page-refuses');
// Files of the sample folders that are not models: pictures, notes, the parts a model
// names beside it.
const kNotModels = /\.(png|jpe?g|bmp|tga|dds|gif|tif|txt|md|mtl|bin|pk3|skin|material|shader|xml|cfg|ini|json|zip|anim)$/i;
function modelsUnder(p) {
    if (!fs.statSync(p).isDirectory()) return [p];
    return fs.readdirSync(p).sort().flatMap((name) => {
        const q = path.join(p, name);
        return fs.statSync(q).isDirectory() ? modelsUnder(q) : kNotModels.test(name) ? [] : [q];
    });
}
const models = args.filter((a) => !a.startsWith('--')).flatMap(modelsUnder);

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'voxira-scan-'));

// The native frame, or { error } with the program's own line.
function native(model, view) {
    const out = path.join(work, 'native.png');
    try {
        execFileSync(voxira, ['render', model, '-o', out, ...view.args], { stdio: ['ignore', 'ignore', 'pipe'], timeout: 300000 });
    } catch (e) {
        return { error: String(e.stderr || e.message).trim().split('\n').pop() };
    }
    const png = PNG.sync.read(fs.readFileSync(out));
    return { width: png.width, height: png.height, rgba: new Uint8Array(png.data) };
}

// The page's frame of the model, or { error }.
function page(model, view) {
    let mesh;
    try {
        mesh = readModel(ajs, path.basename(model), fs.readFileSync(model), companionFiles(model));
    } catch (e) {
        return { error: `the importer failed: ${e.message}` };
    }
    if (mesh.error) return { error: mesh.error };
    const refused = frame.setMesh(mesh);
    return refused ? { error: refused } : frame.render(view.words);
}

const counts = { same: 0, 'both refuse': 0, differ: 0 };
if (pageRefuses) {
    let drawn = 0;
    for (const model of models) {
        const mine = page(model, viewOf('phong', 'depth'));
        if (!mine.error) ++drawn;
        console.log(`${mine.error ? 'ok  ' : 'DRAWN'} ${model}${mine.error ? ` (the page refuses: ${mine.error})` : ' (the page draws it)'}`);
    }
    console.log(`scan: ${models.length - drawn} refused by the page, ${drawn} drawn, of ${models.length}`);
    fs.rmSync(work, { recursive: true, force: true });
    process.exit(drawn ? 1 : 0);
}
for (const model of models) {
    let verdict = 'same', why = '';
    for (const order of orders) {
        const view = viewOf('phong', order);
        const theirs = native(model, view), mine = page(model, view);
        if (theirs.error && mine.error) {
            verdict = 'both refuse';
            why = `native: ${theirs.error}`;
            break;
        }
        if (theirs.error || mine.error) {
            verdict = 'differ';
            why = theirs.error ? `only the native program refuses: ${theirs.error}` : `only the page refuses: ${mine.error}`;
            break;
        }
        const difference = firstDifference(mine, theirs);
        if (difference) {
            verdict = 'differ';
            why = `${order}: ${difference}`;
            break;
        }
    }
    ++counts[verdict];
    console.log(`${verdict === 'differ' ? 'DIFF' : 'ok  '} ${model}${verdict === 'same' ? '' : ` (${verdict}${why ? ': ' + why : ''})`}`);
}
console.log(`scan: ${counts.same} the same, ${counts['both refuse']} refused by both, ${counts.differ} differ, of ${models.length}`);
fs.rmSync(work, { recursive: true, force: true });
process.exit(counts.differ && !report ? 1 : 0);
