// The page in every hand, in headless Chromium: on a phone (390x844, touch)
// the touch buttons press exactly (a 1 s touch is 60 frames, a tap one,
// two thumbs at once, a finger sliding off lets go), the player's well fills
// the screen between the values and the buttons; a gamepad's D-pad holds as
// exactly, and a pad lost lets go. Run by tools/web-test.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { PNG } from 'pngjs';
import { framesHolding, launchBrowser, servePage, sleep } from './support/browser.mjs';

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

async function openPhone(query) {
    const page = await browser.newPage();
    await page.emulatePhone();
    await page.goto(`${server.url}/index.html${query}`);
    await page.waitFor('window.kova !== undefined');
    return page;
}

const recording = (page) => page.evaluate('window.kova.recording()');
const rect = (page, selector) => page.evaluate(`(() => { const r = document.querySelector('${selector}').getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }; })()`);

describe('touch buttons on a phone', () => {
    test('a 1 s touch on Left holds Left for 60 frames, a tap for one', async (t) => {
        const page = await openPhone('?seed=7');
        try {
            await page.waitFor('window.kova.status().frame > 30');
            const left = await page.centreOf('[data-button="left"]');
            await page.touch('touchStart', [{ x: left.x, y: left.y, id: 1 }]);
            await sleep(1000);
            await page.touch('touchEnd', []);
            await sleep(200);
            const held = framesHolding(await recording(page), 'left');
            assert.ok(held >= 54 && held <= 66, `Left held for ${held} frames`);
            t.diagnostic(`a 1 s touch held Left for ${held} frames`);

            const right = await page.centreOf('[data-button="right"]');
            await page.touch('touchStart', [{ x: right.x, y: right.y, id: 2 }]);
            await page.touch('touchEnd', []);
            await sleep(200);
            assert.equal(framesHolding(await recording(page), 'right'), 1, 'a tap is one frame');
            assert.deepEqual(page.errors, []);
        } finally {
            await page.close();
        }
    });

    test('a turn while Left is held, and a finger sliding off lets go', async () => {
        const page = await openPhone('?seed=9');
        try {
            await page.waitFor('window.kova.status().frame > 30');
            const left = await page.centreOf('[data-button="left"]');
            const turn = await page.centreOf('[data-button="a"]');
            const thumb = { x: left.x, y: left.y, id: 1 };
            await page.touch('touchStart', [thumb]);
            await sleep(200);
            await page.touch('touchStart', [thumb, { x: turn.x, y: turn.y, id: 2 }]);
            await sleep(100);
            await page.touch('touchEnd', []);
            await sleep(200);
            const both = framesHolding(await recording(page), 'a');
            assert.match(await recording(page), /\n\d+ left\+a\n/, 'Left and A held together');
            assert.ok(both >= 3 && both <= 9, `A held for ${both} frames`);
            await page.touch('touchStart', [thumb]);
            await sleep(200);
            await page.touch('touchMove', [{ ...thumb, y: thumb.y - 300 }]);  // slides off, up over the well
            const slid = framesHolding(await recording(page), 'left');
            await sleep(400);
            const after = framesHolding(await recording(page), 'left');
            assert.ok(after - slid <= 3, `Left let go when the finger slid off (${after - slid} more frames)`);
            await page.touch('touchEnd', []);
        } finally {
            await page.close();
        }
    });

    test('the well fills the phone between the values and the buttons', async (t) => {
        const page = await openPhone('');
        try {
            const canvas = await rect(page, '#screen');
            const size = await page.evaluate(`(() => { const c = document.getElementById('screen');
                return { width: c.width, height: c.height, dpr: devicePixelRatio }; })()`);
            t.diagnostic(`the canvas is ${canvas.width}x${canvas.height} CSS px (${size.width}x${size.height} device px)`);
            assert.ok(canvas.width >= 0.8 * 390, `the canvas is ${canvas.width} px wide`);
            assert.ok(canvas.height >= 844 / 2, `the canvas is ${canvas.height} px high`);
            assert.equal(size.width / size.height, 22 / 46, 'the player\'s well alone, 22 x 46 cells');
            assert.equal(size.width, canvas.width * size.dpr, 'a canvas pixel for every device pixel');
            const stats = await rect(page, '#stats');
            const touch = await rect(page, '#touch');
            const box = await rect(page, '#box');
            assert.ok(stats.bottom <= canvas.top, 'the values above the well');
            assert.ok(stats.height < 40, `the values in one line (${stats.height} px)`);
            assert.ok(touch.top >= canvas.bottom && touch.bottom <= 844, 'the buttons below, on the screen');
            assert.ok(box.top >= canvas.bottom || box.bottom <= canvas.top, 'the welcome box does not cover the well');
            assert.ok(await page.evaluate("document.getElementById('box-play').getBoundingClientRect().bottom <= innerHeight"),
                'the welcome box\'s Play shows without scrolling');
            // In a game: the well's frame is at the canvas's edges, the second well (and all beside) not drawn.
            await page.goto(`${server.url}/index.html?seed=3`);
            await page.waitFor('window.kova !== undefined && window.kova.status().frame > 120');
            const png = PNG.sync.read(await page.screenshot());
            const scale = png.width / 390;
            const colour = (x, y) => {
                const i = (Math.floor(y * scale) * png.width + Math.floor(x * scale)) * 4;
                return [png.data[i], png.data[i + 1], png.data[i + 2]];
            };
            const cell = canvas.width / 22;
            const frameColours = [[0xc0, 0xc0, 0xc0], [0xff, 0xff, 0xff]];
            const isFrame = (c) => frameColours.some((k) => k.every((v, j) => Math.abs(v - c[j]) <= 2));
            let frameCells = 0;
            for (let row = 6; row < 44; ++row) {
                const y = canvas.top + (row + 0.5) * cell;
                for (const x of [canvas.left + 0.5 * cell, canvas.right - 0.5 * cell]) {
                    // A frame cell has both colours (its double line); look along the cell.
                    let hits = 0;
                    for (let dx = -cell / 2 + 0.5; dx < cell / 2; dx += 1) if (isFrame(colour(x + dx, y))) hits += 1;
                    if (hits > 0) frameCells += 1;
                }
            }
            assert.equal(frameCells, 2 * 38, 'both side frames of the well at the canvas\'s edges');
        } finally {
            await page.close();
        }
    });
});

// A pad put in place of navigator.getGamepads before the page's script runs.
const FakePad = `(() => {
    window.__pad = { index: 0, id: 'Test pad (STANDARD GAMEPAD)', connected: true, mapping: 'standard',
        axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })) };
    window.__padHere = true;
    window.__hold = (n, on) => { __pad.buttons[n] = { pressed: on, touched: on, value: on ? 1 : 0 }; };
    Object.defineProperty(navigator, 'getGamepads', { configurable: true,
        value: () => [window.__padHere ? window.__pad : null, null, null, null] });
})();`;

describe('gamepads', () => {
    test('the D-pad held left for 1 s holds Left for 60 frames; a pad lost lets go', async (t) => {
        const page = await browser.newPage();
        await page.addInitScript(FakePad);
        await page.goto(`${server.url}/index.html?seed=12`);
        try {
            await page.waitFor('window.kova !== undefined && window.kova.status().frame > 30');
            assert.match(await page.evaluate("document.getElementById('pad-line').textContent"), /connected: Test pad/);
            await page.evaluate('__hold(14, true)');
            await sleep(1000);
            await page.evaluate('__hold(14, false)');
            await sleep(200);
            const held = framesHolding(await recording(page), 'left');
            assert.ok(held >= 54 && held <= 66, `Left held for ${held} frames`);
            t.diagnostic(`the D-pad held 1 s held Left for ${held} frames`);

            await page.evaluate('__hold(15, true)');
            await sleep(300);
            await page.evaluate('window.__padHere = false');
            await page.waitFor("/lost/.test(document.getElementById('pad-line').textContent)");
            const atLoss = framesHolding(await recording(page), 'right');
            await sleep(400);
            assert.ok(framesHolding(await recording(page), 'right') - atLoss <= 2, 'Right let go with the pad');
            assert.ok(atLoss >= 12, `Right held for ${atLoss} frames before`);
            assert.deepEqual(page.errors, []);
        } finally {
            await page.close();
        }
    });
});
