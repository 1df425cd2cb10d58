// The page's pacing and key tracking without a browser: animation frames at
// any rate give 60 ticks a second, late ones catch up a few ticks only, and
// held keys follow keydown/keyup by code, repeats and focus losses.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { createPacer, ticksDue, MaxCatchUp, resetPacer } from '../../src/host/web/page/pacer.js';
import { HeldKeys, virtualKeyOf } from '../../src/host/web/page/keys.js';

// Ticks run over `seconds` of animation frames every `periodMs` (plus jitter).
function ticksRun(pacer, periodMs, seconds, jitterMs = 0) {
    let frames = 0;
    let seed = 1;
    const jitter = () => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return ((seed / 2147483648) * 2 - 1) * jitterMs;
    };
    for (let t = 1000; t < 1000 + seconds * 1000; t += periodMs) frames += ticksDue(pacer, t + jitter());
    return frames;
}

describe('pacing', () => {
    const rates = [
        { hz: 60, jitter: 0 }, { hz: 59.94, jitter: 0 }, { hz: 120, jitter: 0 }, { hz: 144, jitter: 0 },
        { hz: 75, jitter: 0 }, { hz: 240, jitter: 0.5 }, { hz: 60, jitter: 1.5 }, { hz: 30, jitter: 0 },
    ];
    for (const { hz, jitter } of rates) {
        test(`${hz} Hz animation frames (jitter ${jitter} ms) run 60 ticks a second`, () => {
            const frames = ticksRun(createPacer(), 1000 / hz, 10, jitter);
            assert.ok(Math.abs(frames - 600) <= 1, `${frames} ticks in 10 s`);
        });
    }

    test('60 Hz animation frames run one tick each, never two', () => {
        const pacer = createPacer();
        for (let t = 0; t < 2000; t += 1000 / 60) assert.equal(ticksDue(pacer, t + (t % 3) * 0.3), 1);
    });

    test('a late animation frame catches up a few ticks and drops the rest', () => {
        const pacer = createPacer();
        assert.equal(ticksDue(pacer, 0), 1);
        assert.equal(ticksDue(pacer, 50), 3);  // three frames late: all caught up
        assert.equal(ticksDue(pacer, 1050), MaxCatchUp);  // a second late: a few only
        assert.equal(ticksDue(pacer, 1050 + 1000 / 60), 1);  // and on from there
        assert.equal(ticksDue(pacer, 1050 + 1000 / 30), 1);
    });

    test('after a reset the schedule starts again from the next animation frame', () => {
        const pacer = createPacer();
        ticksDue(pacer, 0);
        resetPacer(pacer);  // a hidden tab, a pause
        assert.equal(ticksDue(pacer, 60000), 1);
        assert.equal(ticksDue(pacer, 60000 + 1000 / 120), 0);
    });

});

describe('keys', () => {
    test('codes name the console\'s virtual keys', () => {
        const cases = [
            ['ArrowLeft', 0x25], ['ArrowUp', 0x26], ['ArrowRight', 0x27], ['ArrowDown', 0x28], ['KeyA', 0x41],
            ['KeyS', 0x53], ['KeyD', 0x44], ['Enter', 0x0d], ['NumpadEnter', 0x0d], ['Escape', 0x1b],
            ['F3', 0x72], ['F4', 0x73], ['F12', 0x7b], ['Digit0', 0x30], ['Space', 0x20], ['Period', 0xbe],
            ['Minus', 0xbd], ['Equal', 0xbb], ['Unidentified', 0], ['KeyAB', 0], ['F13', 0], ['MetaLeft', 0],
        ];
        for (const [code, vk] of cases) assert.equal(virtualKeyOf(code), vk, code);
    });

    test('a key is down from keydown to keyup; repeats change nothing', () => {
        const held = new Uint8Array(256);
        const keys = new HeldKeys(() => held);
        assert.equal(keys.press('ArrowLeft', false), 0x25);
        assert.equal(held[0x25], 1);
        assert.equal(keys.press('ArrowLeft', true), 0);
        assert.equal(keys.press('ArrowLeft', false), 0);  // a second keydown without its keyup
        assert.equal(keys.release('ArrowLeft'), 0x25);
        assert.equal(held[0x25], 0);
        assert.equal(keys.release('ArrowLeft'), 0);
        assert.equal(keys.press('IntlRo', false), 0);
    });

    test('two keys of one number are down while either is', () => {
        const held = new Uint8Array(256);
        const keys = new HeldKeys(() => held);
        keys.press('Enter', false);
        keys.press('NumpadEnter', false);
        keys.release('Enter');
        assert.equal(held[0x0d], 1);
        keys.release('NumpadEnter');
        assert.equal(held[0x0d], 0);
    });

    test('losing the focus releases every key', () => {
        const held = new Uint8Array(256);
        const keys = new HeldKeys(() => held);
        keys.press('ArrowRight', false);
        keys.press('KeyS', false);
        keys.releaseAll();
        assert.deepEqual([...held].filter((v) => v !== 0), []);
        assert.equal(keys.release('KeyS'), 0);  // its keyup after the focus came back
        assert.equal(keys.press('KeyS', false), 0x53);
    });
});
