// frames_node.mjs: the WebAssembly frame against the native program's, byte for byte,
// under node: the built-in scene in every shading mode and ordering, with outline, grid,
// perspective and a white background once each, the audit table, and real models read
// by assimpjs with the files beside them that they name.
//   VOXIRA_WEB=build/web VOXIRA=build/release/host/voxira node --no-experimental-fetch frames_node.mjs [model...]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { companionFiles, firstDifference, kOrders, kShadings, loadUnderNode, nativeFrame, viewOf } from './common.mjs';

const { voxira, PNG, frame, reader: { readModel }, ajs } = await loadUnderNode();
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'voxira-web-'));

let failures = 0;
function check(label, model, view) {
    const mine = frame.render(view.words);
    const theirs = nativeFrame(voxira, model, view.args, work, PNG);
    const why = mine.error || firstDifference(mine, theirs);
    console.log(`${why ? 'FAIL' : 'ok  '} ${label} ${view.words}${why ? ': ' + why : ''}`);
    if (why) ++failures;
}

frame.useDefaultScene();
for (const shading of kShadings)
    for (const order of kOrders) check('default scene', null, viewOf(shading, order));
for (const extra of [{ outline: 'on', grid: 'on' }, { perspective: 'on' }, { background: 'white', angles: '-30,200,10', zoom: 1.5 }])
    check('default scene', null, viewOf('phong', 'hidden', extra));

// The audit table, as `voxira audit` prints it under its title.
{
    const table = frame.audit('size=320x240').trim();
    const native = execFileSync(voxira, ['audit', '--size', '320x240'], { encoding: 'utf8' });
    const same = table.length > 0 && native.includes(table);
    console.log(`${same ? 'ok  ' : 'FAIL'} default scene audit table`);
    if (!same) ++failures;
}

for (const model of process.argv.slice(2)) {
    const mesh = readModel(ajs, path.basename(model), fs.readFileSync(model), companionFiles(model));
    if (mesh.error || frame.setMesh(mesh)) {
        console.log(`FAIL ${model}: ${mesh.error || 'not taken'}`);
        ++failures;
        continue;
    }
    for (const order of kOrders) check(path.basename(model), model, viewOf("phong", order));
}
fs.rmSync(work, { recursive: true, force: true });
process.exit(failures ? 1 : 0);
