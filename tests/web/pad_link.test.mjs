// The page's touch and gamepad buttons and its links without a browser:
// presses shorter than a frame hold for one tick, sources mix and let go
// alone, a pad's mapping text is read or refused, the stick's dead zone
// holds, and links give back their text or refuse with a message.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { PadBits, PadButtons } from '../../src/host/web/page/pad.js';
import { DefaultPadMap, heldNames, padMapText, parsePadMap } from '../../src/host/web/page/gamepad.js';
import { linkFragment, MaxLinkLength, replayOfLink } from '../../src/host/web/page/link.js';

const Repo = join(import.meta.dirname, '../..');

describe('pad buttons', () => {
    test('a press released before the tick holds for that tick only', () => {
        const pad = new PadButtons();
        pad.press('touch:1', PadBits.left);
        pad.release('touch:1');
        assert.equal(pad.bits(), PadBits.left);
        pad.ticked();
        assert.equal(pad.bits(), 0);
    });

    test('sources hold their buttons together and let go alone', () => {
        const pad = new PadButtons();
        pad.press('touch:1', PadBits.left);
        pad.ticked();
        pad.press('touch:2', PadBits.a);  // a turn while Left is held
        pad.press('pad:0:left', PadBits.left);
        assert.equal(pad.bits(), PadBits.left | PadBits.a);
        pad.ticked();
        pad.release('touch:2');
        pad.release('touch:1');
        assert.equal(pad.bits(), PadBits.left, 'the pad still holds Left');
        pad.releaseAll('pad:0:');
        pad.release('pad:0:left');  // twice: nothing more
        assert.equal(pad.bits(), 0);
    });
});

describe('gamepad mapping', () => {
    test('the default text reads back to the default mapping', () => {
        assert.deepEqual(parsePadMap(padMapText(DefaultPadMap)).map, DefaultPadMap);
    });

    const cases = [
        { text: 'left = 4, 14\n# comment\n\nS = 3', map: { ...DefaultPadMap, left: [4, 14], s: [3] } },
        { text: 'jump = 1', error: "gamepad line 1: unknown button 'jump' (buttons: left right down a d s again ok)" },
        { text: '\nleft 14', error: 'gamepad line 2: expected "BUTTON = N[, N...]"' },
        { text: 'down = 32', error: "gamepad line 1: button numbers are 0 to 31, not '32'" },
        { text: 'a = x', error: "gamepad line 1: button numbers are 0 to 31, not 'x'" },
    ];
    for (const c of cases) {
        test(`"${c.text.replace(/\n/g, '\\n')}"`, () => {
            const parsed = parsePadMap(c.text);
            if (c.error) assert.equal(parsed.error, c.error);
            else assert.deepEqual(parsed.map, c.map);
        });
    }

    test('the D-pad, the face buttons and the stick past its dead zone', () => {
        const pad = (pressed, axes = [0, 0]) => ({
            buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: pressed.includes(i), value: pressed.includes(i) ? 1 : 0 })),
            axes,
        });
        const names = (p) => [...heldNames(p, DefaultPadMap)].sort();
        assert.deepEqual(names(pad([14, 0])), ['a', 'left']);
        assert.deepEqual(names(pad([13, 1, 2, 9])), ['again', 'd', 'down', 's']);
        assert.deepEqual(names(pad([8])), ['ok'], 'Back closes the report');
        assert.deepEqual(names(pad([], [-0.4, 0.45])), [], 'inside the dead zone');
        assert.deepEqual(names(pad([], [-0.9, 0.8])), ['down', 'left']);
        assert.deepEqual(names(pad([], [0.6, -1])), ['right'], 'up on the stick is nothing');
    });
});

describe('links', () => {
    test('a link gives back the replay text byte for byte', async () => {
        const text = readFileSync(join(Repo, 'demo/demo.kova'), 'utf8') + '# é\n';
        const fragment = await linkFragment(text);
        assert.match(fragment, /^#r=[A-Za-z0-9_-]+$/);
        assert.equal(await replayOfLink(fragment.slice(3)), text);
    });

    test('kova --link makes a link the page decodes', { skip: !existsSync(join(Repo, 'build/kova')) }, async () => {
        const link = execFileSync(join(Repo, 'build/kova'), ['--link', join(Repo, 'demo/demo.kova'), '--page', 'https://example.org/k/'])
            .toString().trim();
        assert.ok(link.startsWith('https://example.org/k/#r='), link);
        assert.equal(await replayOfLink(link.split('#r=')[1]), readFileSync(join(Repo, 'demo/demo.kova'), 'utf8'));
    });

    const refused = [
        { name: 'not base64url', encoded: 'ab+c', message: /not base64url/ },
        { name: 'a stray character', encoded: 'abcde', message: /not base64url/ },
        { name: 'not deflate', encoded: 'AAAAAAAA', message: /does not inflate/ },
        { name: 'over the limit', encoded: 'A'.repeat(MaxLinkLength + 1), message: /over the limit of 65536/ },
    ];
    for (const c of refused) {
        test(`a link ${c.name} is refused`, async () => {
            await assert.rejects(replayOfLink(c.encoded), c.message);
        });
    }

    test('inflating stops at the limit', async () => {
        const fragment = await linkFragment('0'.repeat(1 << 20));
        assert.ok(fragment.length < 2000, `${fragment.length} characters`);
        await assert.rejects(replayOfLink(fragment.slice(3), 1000), /larger than 1000 bytes/);
        assert.equal((await replayOfLink(fragment.slice(3), 1 << 20)).length, 1 << 20);
    });
});
