// The page in a real browser (headless Chromium over the DevTools protocol):
// replays end in the native runner's dump, held keys are exact, the picture
// shows the wells, and the frames keep 60 a second on a 120 Hz display.
// Needs the built page (./tools/web) and the native kova (build/kova, or
// KOVA_BINARY); run by tools/web-test.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { PNG } from 'pngjs';
import { Keys, framesHolding, launchBrowser, servePage, sleep } from './support/browser.mjs';

let server;
let browser;

before(async () => {
    server = await servePage();
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    server?.close();
});

const kovaBinary = () => process.env.KOVA_BINARY || join(server.repo, 'build', 'kova');

function nativeDump(replay) {
    assert.ok(existsSync(kovaBinary()), `the native runner is missing: ${kovaBinary()}`);
    const text = execFileSync(kovaBinary(), ['--headless', join(server.repo, replay), '--dump'], {
        maxBuffer: 64 << 20,
    });
    return JSON.parse(text.toString());
}

async function openPage(query, initScript) {
    const page = await browser.newPage();
    if (initScript) await page.addInitScript(initScript);
    await page.goto(`${server.url}/index.html${query}`);
    await page.waitFor('window.kova !== undefined');
    return page;
}

describe('a replay at speed=max', () => {
    for (const replay of ['demo/demo.kova', 'demo/long-999.kova']) {
        test(`${replay} ends in the native headless runner's dump`, async () => {
            const page = await openPage(`?replay=/${replay}&speed=max`);
            try {
                await page.waitFor('window.kova.finished()', 120000, 100);
                const dump = JSON.parse(await page.evaluate('window.kova.dump()'));
                assert.deepEqual(dump, nativeDump(replay));
                assert.deepEqual(page.errors, []);
            } finally {
                await page.close();
            }
        });
    }
});

describe('keys', () => {
    test('ArrowLeft held for a second with the browser\'s repeats is held for 60 frames', async () => {
        const page = await openPage('?seed=7');
        try {
            await page.waitFor('window.kova.status().frame > 30');
            await page.key('keyDown', Keys.ArrowLeft);
            const start = Date.now();
            await sleep(500);  // the keyboard's first repeat comes after its delay
            while (Date.now() - start < 1000) {
                await page.key('keyDown', { ...Keys.ArrowLeft, autoRepeat: true });
                await sleep(33);
            }
            await page.key('keyUp', Keys.ArrowLeft);
            await sleep(200);
            const held = framesHolding(await page.evaluate('window.kova.recording()'), 'left');
            assert.ok(Math.abs(held - 60) <= 6, `Left held for ${held} frames`);
        } finally {
            await page.close();
        }
    });

    test('losing the focus releases a key that is down', async () => {
        const page = await openPage('?seed=8');
        try {
            await page.waitFor('window.kova.status().frame > 10');
            await page.key('keyDown', Keys.ArrowRight);
            await sleep(300);
            const before = framesHolding(await page.evaluate('window.kova.recording()'), 'right');
            assert.ok(before > 5, `Right held for ${before} frames before the focus went`);
            // Another tab in front takes the focus from the page.
            const other = await browser.newPage();
            await other.send('Page.bringToFront');
            await page.waitFor('!document.hasFocus()', 5000);
            await page.send('Page.bringToFront');
            await page.waitFor('document.hasFocus()', 5000);
            await other.close();
            const released = await page.evaluate('window.kova.status().frame');
            await page.waitFor(`window.kova.status().frame > ${released + 30}`);
            const recording = await page.evaluate('window.kova.recording()');
            const lastLine = recording.trim().split('\n').pop();
            assert.match(lastLine, /^\d+ -$/, `the last run holds no key: ${lastLine}`);
            assert.ok(framesHolding(recording, 'right') < before + 60, 'Right was let go when the focus went');
        } finally {
            await page.close();
        }
    });
});

// The wells' frames (attribute 0x7f: white on light grey) and their insides
// (0x08: dark grey on black) in the screenshot, where the picture's cells are.
test('a screenshot shows the two wells', async () => {
    const page = await openPage('?seed=3');
    try {
        await page.waitFor('window.kova.status().frame > 120');
        await page.key('keyDown', Keys.F3);  // frame stepping: the picture holds still for the shot
        await page.key('keyUp', Keys.F3);
        await page.waitFor('window.kova.status().stepMode === 1');
        await sleep(100);
        const dump = JSON.parse(await page.evaluate('window.kova.dump()'));
        const box = await page.evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
            return { x: r.left, y: r.top, width: r.width, height: r.height, dpr: devicePixelRatio }; })()`);
        const png = PNG.sync.read(await page.screenshot());
        const scale = png.width / (await page.evaluate('innerWidth'));
        const cellPx = (box.width * scale) / 80;
        assert.ok(Math.abs((box.height * scale) / 50 - cellPx) < 0.01, 'cells are square');
        const colourAt = (x, y) => {
            const i = (Math.floor(y) * png.width + Math.floor(x)) * 4;
            return [png.data[i], png.data[i + 1], png.data[i + 2]];
        };
        // The share of a cell's pixels that have one of `colours`.
        const share = (col, row, colours) => {
            let hits = 0, all = 0;
            for (let y = 0.5; y < cellPx; y += 1) {
                for (let x = 0.5; x < cellPx; x += 1) {
                    const c = colourAt(box.x * scale + col * cellPx + x, box.y * scale + row * cellPx + y);
                    all += 1;
                    if (colours.some((k) => k.every((v, j) => Math.abs(v - c[j]) <= 2))) hits += 1;
                }
            }
            return hits / all;
        };
        const frame = [[0xc0, 0xc0, 0xc0], [0xff, 0xff, 0xff]];
        const inside = [[0, 0, 0], [0x80, 0x80, 0x80]];
        const attrAt = (col, row) => dump.attrs[row].slice(2 * col, 2 * col + 2);
        const cells = { frame: [], inside: [] };
        for (let row = 0; row < 50; ++row) {
            for (let col = 0; col < 80; ++col) {
                if (attrAt(col, row) === '7f') cells.frame.push([col, row]);
                if (attrAt(col, row) === '08') cells.inside.push([col, row]);
            }
        }
        // Two wells: frames on both halves of the screen, 2 x (2 x 22 + 2 x 40) cells.
        assert.ok(cells.frame.some(([c]) => c < 40) && cells.frame.some(([c]) => c >= 40), 'frames on both sides');
        assert.ok(cells.frame.length >= 240, `${cells.frame.length} frame cells`);
        assert.ok(cells.inside.length >= 600, `${cells.inside.length} cells inside the wells`);
        for (const [col, row] of cells.frame) assert.ok(share(col, row, frame) > 0.97, `frame cell ${col},${row}`);
        for (const [col, row] of cells.inside) assert.ok(share(col, row, inside) > 0.97, `well cell ${col},${row}`);
        // And the well is not the background: the background's dots are cyan.
        assert.ok(share(0, 0, [[0, 0, 0], [0, 0x80, 0x80]]) > 0.97, 'the background');
        assert.ok(share(0, 0, [[0, 0x80, 0x80]]) > 0.1, 'the background has its dots');
    } finally {
        await page.close();
    }
});

test('the distinct palette, chosen in the page and kept, draws the picture in its colours', async () => {
    const page = await openPage('?seed=3', "localStorage.setItem('kova.palette', 'distinct')");
    try {
        await page.waitFor('window.kova.status().frame > 30');
        assert.equal(await page.evaluate("document.getElementById('palette').value"), 'distinct');
        const box = await page.evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
            return { x: r.left, y: r.top, width: r.width }; })()`);
        const png = PNG.sync.read(await page.screenshot());
        const scale = png.width / (await page.evaluate('innerWidth'));
        const cellPx = (box.width * scale) / 80;
        // The background's dots (console cyan) are the palette's sky blue.
        const colours = new Set();
        for (let y = 0.5; y < cellPx; y += 1) {
            for (let x = 0.5; x < cellPx; x += 1) {
                const i = (Math.floor(box.y * scale + y) * png.width + Math.floor(box.x * scale + x)) * 4;
                colours.add(((png.data[i] << 16) | (png.data[i + 1] << 8) | png.data[i + 2]).toString(16));
            }
        }
        assert.ok(colours.has('87c9ef'), `the background's colours: ${[...colours].join(' ')}`);
        assert.ok(!colours.has('8080'), 'no dot in the game\'s own cyan');
        await page.evaluate(`(() => { const s = document.getElementById('palette'); s.value = 'game';
            s.dispatchEvent(new Event('change')); })()`);
        assert.equal(await page.evaluate("localStorage.getItem('kova.palette')"), 'game');
        assert.deepEqual(page.errors, []);
    } finally {
        await page.close();
    }
});

// Animation frames at 120 Hz: requestAnimationFrame replaced by one that calls
// back on a 120 Hz grid of performance.now() before the page's script runs.
const At120Hz = `(() => {
    const period = 1000 / 120;
    const waiting = [];
    const beat = () => {
        const now = performance.now();
        const next = (Math.floor(now / period) + 1) * period;
        setTimeout(() => {
            const callbacks = waiting.splice(0);
            const t = performance.now();
            for (const cb of callbacks) cb(t);
            window.__kovaBeats = (window.__kovaBeats || 0) + 1;
            beat();
        }, next - now);
    };
    window.requestAnimationFrame = (cb) => { waiting.push(cb); return waiting.length; };
    beat();
})();`;

test('at 120 Hz animation frames, 10 s of play run 600 frames', async () => {
    const page = await openPage('?seed=11', At120Hz);
    try {
        await page.waitFor('window.kova.status().frame > 10');
        const first = await page.evaluate('({ frame: window.kova.status().frame, beats: window.__kovaBeats, t: performance.now() })');
        await sleep(10000);
        const last = await page.evaluate('({ frame: window.kova.status().frame, beats: window.__kovaBeats, t: performance.now() })');
        const seconds = (last.t - first.t) / 1000;
        const frames = last.frame - first.frame;
        const rate = (last.beats - first.beats) / seconds;
        assert.ok(rate > 100, `animation frames came at ${rate.toFixed(1)} Hz`);
        const expected = seconds * 60;
        assert.ok(Math.abs(frames - expected) <= 6, `${frames} frames in ${seconds.toFixed(3)} s (expected ${expected.toFixed(1)})`);
    } finally {
        await page.close();
    }
});

// The page forwards keys; the module's session runs the ticks.
describe('the session behind the page', () => {
    test('the viewer\'s keys pause, step, change the speed and leave', async () => {
        const page = await openPage('?replay=/demo/demo.kova');
        const status = () => page.evaluate('window.kova.status()');
        try {
            await page.waitFor('window.kova.status().frame > 30');
            await page.press(Keys.Space);
            await page.waitFor('window.kova.status().paused === 1');
            const paused = (await status()).frame;
            await sleep(300);
            assert.equal((await status()).frame, paused, 'paused: no frames');
            await page.press(Keys.Period);
            await page.waitFor(`window.kova.status().frame === ${paused + 1}`);
            await sleep(200);
            assert.equal((await status()).frame, paused + 1, '. steps one frame');
            assert.match(await page.evaluate("document.getElementById('mode-line').textContent"),
                new RegExp(`frame ${paused + 1} / 4113  1x  paused`));
            await page.press(Keys.Equal);
            await page.press(Keys.Equal);
            await page.press(Keys.Minus);
            await page.waitFor("window.kova.status().speed === '2'");
            await page.press(Keys.Space);
            const t0 = Date.now();
            await page.waitFor(`window.kova.status().frame > ${paused + 120}`);
            const s = await status();
            assert.equal(s.paused, 0);
            assert.ok((s.frame - paused - 1) / ((Date.now() - t0) / 1000) > 75, 'two frames a tick');
            assert.equal(await page.evaluate("document.getElementById('view-speed').textContent"), '2x');
            await page.press(Keys.KeyM);
            await page.waitFor("window.kova.status().speed === 'max'");
            await page.waitFor('window.kova.finished()', 30000);
            assert.equal((await status()).end, 'gameover');
            assert.deepEqual(JSON.parse(await page.evaluate('window.kova.dump()')), nativeDump('demo/demo.kova'));

            await page.evaluate("document.getElementById('demo').click()");
            await page.waitFor('!window.kova.finished() && window.kova.status().frame > 10');
            await page.press(Keys.Escape);
            await page.waitFor('window.kova.finished()');
            assert.equal((await status()).end, 'quit');
            assert.deepEqual(page.errors, []);
        } finally {
            await page.close();
        }
    });

    test('P pauses the game: no frame runs, none is recorded, the wells are hidden', async () => {
        const page = await openPage('?seed=5');
        const status = () => page.evaluate('window.kova.status()');
        try {
            await page.waitFor('window.kova.status().frame > 20');
            await page.press(Keys.KeyP);
            await page.waitFor('window.kova.status().gamePaused === 1');
            const paused = (await status()).frame;
            await sleep(500);
            assert.equal((await status()).frame, paused, 'paused: no frames');
            assert.equal(await page.evaluate("document.getElementById('mode-line').textContent"), 'Paused (P resumes)');
            const recording = await page.evaluate('window.kova.recording()');
            const recorded = recording.split('\n').map((l) => /^(\d+) /.exec(l)).filter(Boolean)
                .reduce((n, m) => n + Number(m[1]), 0);
            assert.equal(recorded, paused, 'the recording holds the frames that ran');
            await page.press(Keys.KeyP);
            await page.waitFor(`window.kova.status().frame > ${paused + 30}`);
            assert.equal((await status()).gamePaused, 0);
            assert.deepEqual(page.errors, []);
        } finally {
            await page.close();
        }
    });

    test('frame stepping runs a frame only when a key goes down or up', async () => {
        const page = await openPage('?seed=5');
        const frame = async () => (await page.evaluate('window.kova.status()')).frame;
        try {
            await page.waitFor('window.kova.status().frame > 20');
            await page.press(Keys.F3);
            await page.waitFor('window.kova.status().stepMode === 1');
            await sleep(200);
            const held = await frame();
            await sleep(400);
            assert.equal(await frame(), held, 'no key, no frame');
            await page.key('keyDown', Keys.ArrowLeft);
            await page.waitFor(`window.kova.status().frame === ${held + 1}`);
            await sleep(200);
            await page.key('keyUp', Keys.ArrowLeft);
            await page.waitFor(`window.kova.status().frame === ${held + 2}`);
            await sleep(200);
            assert.equal(await frame(), held + 2);
            const recording = await page.evaluate('window.kova.recording()');
            assert.match(recording, /\n1 left\n1 -\n$/, 'the left key held in the one frame between');
            await page.key('keyDown', Keys.F4);
            await page.waitFor('window.kova.status().stepMode === 0');
            await page.key('keyUp', Keys.F4);
            await page.waitFor(`window.kova.status().frame > ${held + 60}`);
            assert.deepEqual(page.errors, []);
        } finally {
            await page.close();
        }
    });
});

describe('around the game', () => {
    test('a game left with Esc is kept with its recording, and R plays again', async () => {
        const page = await openPage('?seed=21');
        try {
            await page.evaluate('localStorage.clear()');  // the games other tests' pages left
            await page.waitFor('window.kova.status().frame > 20');
            await page.press(Keys.Escape);
            await page.waitFor('window.kova.finished()');
            await page.waitFor("!document.getElementById('box').hidden");
            assert.equal(await page.evaluate("document.getElementById('box-title').textContent"), 'Game left');
            const kept = await page.evaluate(`(() => {
                const index = localStorage.getItem('kova.records');
                const file = /file=(\\S+)/.exec(index)[1];
                return { index, replay: localStorage.getItem('kova.replay.' + file) };
            })()`);
            assert.match(kept.index, /^kova-game 1 .* seed=21 end=quit /);
            assert.equal(kept.replay, await page.evaluate('window.kova.recording()'));
            await page.press(Keys.KeyR);
            await page.waitFor('!window.kova.finished() && window.kova.status().frame > 5');
            assert.equal(await page.evaluate("document.getElementById('box').hidden"), true);
            assert.notEqual((await page.evaluate('window.kova.status()')).seed, 21);
        } finally {
            await page.close();
        }
    });

    test('a replay that tops out shows the report over the frozen game', async () => {
        const page = await openPage('?replay=/demo/demo.kova&speed=max');
        try {
            await page.waitFor('window.kova.finished()', 60000);
            await page.waitFor("!document.getElementById('box').hidden");
            const rows = await page.evaluate(`[...document.querySelectorAll('#box-report tr')]
                .map((r) => [...r.cells].map((c) => c.textContent).join('='))`);
            const report = JSON.parse(await page.evaluate('window.kova.dump()')).report;
            assert.deepEqual(rows, report.split('\n').map((line) => line.split('\t').filter(Boolean).join('=')));
            assert.ok(rows.includes('Level:=125'), rows.join(', '));
        } finally {
            await page.close();
        }
    });
});
