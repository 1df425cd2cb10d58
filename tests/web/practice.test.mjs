// The page's practice room in headless Chromium: the records' section times in
// the best games and in the box at a game's end, the progress chart from the
// page's own records, racing the best kept game (its ghost in the second
// well, on a phone both wells), and the viewer's held keys, pause and jumps.
// The records are the native runner's: kova --records --rebuild makes them
// from the demo replays, as they would be after playing those games. Run by
// tools/web-test; KOVA_SHOTS=DIR keeps the race's screenshots there.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Keys, launchBrowser, servePage, sleep } from './support/browser.mjs';

const SeekKeys = {
    Comma: { code: 'Comma', key: ',', vk: 0xbc, text: ',' },
    BracketLeft: { code: 'BracketLeft', key: '[', vk: 0xdb, text: '[' },
    BracketRight: { code: 'BracketRight', key: ']', vk: 0xdd, text: ']' },
    Home: { code: 'Home', key: 'Home', vk: 0x24 },
    End: { code: 'End', key: 'End', vk: 0x23 },
};

let server;
let browser;
let home;
let kept;  // { index, replays: { file: text }, games: [--records --json games] }

const kovaBinary = () => process.env.KOVA_BINARY || join(server.repo, 'build', 'kova');

// The records native kova keeps after the two demo games: the index, each game's replay, the JSON.
function nativeRecords() {
    assert.ok(existsSync(kovaBinary()), `the native runner is missing: ${kovaBinary()}`);
    home = mkdtempSync(join(tmpdir(), 'kova-practice-'));
    const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data') };
    const games = join(home, 'data', 'kova', 'games');
    mkdirSync(games, { recursive: true });
    const files = { 'demo.kova': '2026-01-01T100000.000Z-1.kova', 'long-999.kova': '2026-01-02T100000.000Z-1.kova' };
    const replays = {};
    for (const [demo, file] of Object.entries(files)) {
        copyFileSync(join(server.repo, 'demo', demo), join(games, file));
        replays[file] = readFileSync(join(games, file), 'utf8');
    }
    execFileSync(kovaBinary(), ['--records', '--rebuild'], { env, stdio: 'pipe' });
    const index = readFileSync(join(home, 'data', 'kova', 'records.txt'), 'utf8');
    const json = JSON.parse(execFileSync(kovaBinary(), ['--records', '--json'], { env }).toString());
    return { index, replays, games: json.games };
}

before(async () => {
    server = await servePage();
    browser = await launchBrowser({ width: 1280, height: 800 });
    kept = nativeRecords();
});

after(async () => {
    await browser?.close();
    server?.close();
    if (home) rmSync(home, { recursive: true, force: true });
});

// The page with the native records in its storage (and nothing else).
async function openWithRecords(query = '', phone = false) {
    const page = await browser.newPage();
    if (phone) await page.emulatePhone();
    const items = { 'kova.records': kept.index };
    for (const [file, text] of Object.entries(kept.replays)) items[`kova.replay.${file}`] = text;
    await page.addInitScript(`if (!sessionStorage.getItem('seeded')) {
        localStorage.clear();
        for (const [key, value] of Object.entries(${JSON.stringify(items)})) localStorage.setItem(key, value);
        sessionStorage.setItem('seeded', '1');
    }`);
    await page.goto(`${server.url}/index.html${query}`);
    await page.waitFor('window.kova !== undefined');
    return page;
}

const long999 = () => kept.games.find((g) => g.level === 999);
const timesOf = (game) => game.sections.map((s) => s.time);

async function keepShot(page, name) {
    if (!process.env.KOVA_SHOTS) return;
    mkdirSync(process.env.KOVA_SHOTS, { recursive: true });
    writeFileSync(join(process.env.KOVA_SHOTS, name), await page.screenshot());
}

describe('records', () => {
    test('the best games list their section times and the chart draws the records', async () => {
        const page = await openWithRecords();
        try {
            const best = long999();
            assert.equal(best.sections.length, 10, 'the long game finished every section');
            const lines = await page.evaluate(`[...document.querySelectorAll('#bests li')]
                .map((li) => li.querySelector('.sections')?.textContent ?? '')`);
            assert.equal(lines.length, 2);
            assert.equal(lines[0], timesOf(best).map((t, k) => `${k + 1} ${t}`).join('  '), 'the best first');
            const demo = kept.games.find((g) => g.level !== 999);
            assert.equal(lines[1], timesOf(demo).map((t, k) => `${k + 1} ${t}`).join('  '));

            const chart = await page.evaluate(`(() => {
                const values = (kind) => [...document.querySelectorAll('#chart svg rect.' + kind)]
                    .map((r) => Number(r.dataset.value));
                return { grade: values('grade'), level: values('level'), section: values('section') };
            })()`);
            const oldestFirst = [...kept.games].reverse();
            assert.deepEqual(chart.grade, oldestFirst.map((g) => g.gradeIndex));
            assert.deepEqual(chart.level, oldestFirst.map((g) => g.level));
            const fastest = best.sections.map((s, k) => Math.min(...kept.games.map((g) => g.sections[k]?.frames ?? Infinity)));
            assert.ok(fastest[0] < best.sections[0].frames, 'the demo game was faster in section 1');
            assert.deepEqual(chart.section, fastest, 'each section\'s best time across the games');
            await page.evaluate("document.getElementById('progress').open = true");
            await keepShot(page, 'chart-1280x800.png');
            assert.deepEqual(page.errors, []);
        } finally {
            await page.close();
        }
    });

    test('the box at a replay\'s end shows its section times', async () => {
        const page = await openWithRecords('?replay=/demo/long-999.kova&speed=max');
        try {
            await page.waitFor('window.kova.finished()', 120000, 100);
            await page.waitFor("!document.getElementById('box').hidden");
            const shown = await page.evaluate(`[...document.querySelectorAll('#box-sections li')].map((li) => li.textContent)`);
            assert.deepEqual(shown, timesOf(long999()).map((t, k) => `${k + 1}  ${t}`));
            assert.equal(await page.evaluate("document.getElementById('box-sections').hidden"), false);
        } finally {
            await page.close();
        }
    });

    test('a game without a finished section shows no section times in its box', async () => {
        const page = await openWithRecords('?seed=12');
        try {
            await page.waitFor('window.kova.status().frame > 20');
            await page.press(Keys.Escape);
            await page.waitFor("!document.getElementById('box').hidden");
            assert.equal(await page.evaluate("document.getElementById('box-sections').hidden"), true);
            assert.equal(await page.evaluate("document.querySelectorAll('#box-sections li').length"), 0);
        } finally {
            await page.close();
        }
    });
});

describe('race your best', () => {
    test('the best kept game runs in the second well, named in the panel, and the game is kept as any', async () => {
        const page = await openWithRecords();
        try {
            assert.equal(await page.evaluate("document.getElementById('race').hidden"), false);
            await page.evaluate("document.getElementById('race').click()");
            await page.waitFor('window.kova.status().frame > 400', 30000);
            const status = await page.evaluate('window.kova.status()');
            assert.equal(status.ghost, 'best');
            assert.ok(status.ghostLevel > 0, `the ghost is at level ${status.ghostLevel}`);
            assert.match(await page.evaluate("document.getElementById('race-line').textContent"), /best .* level \d+/);
            assert.equal(await page.evaluate("document.getElementById('race-line').hidden"), false);
            await page.press(Keys.F3);  // the picture holds still for the shot
            await page.waitFor('window.kova.status().stepMode === 1');
            await sleep(100);
            await keepShot(page, 'race-1280x800.png');
            await page.press(Keys.F4);
            await page.press(Keys.Escape);
            await page.waitFor("!document.getElementById('box').hidden");
            // The game is kept as one played alone: its index line has no ghost in it, its replay plays to its dump.
            const index = await page.evaluate("localStorage.getItem('kova.records')");
            assert.equal(index.split('\n').filter(Boolean).length, 3);
            assert.match(index.trim().split('\n').pop(), new RegExp(`seed=${status.seed} end=quit `));
            // R races again; New game plays alone.
            await page.press(Keys.KeyR);
            await page.waitFor("!window.kova.finished() && window.kova.status().ghost === 'best'");
            await page.evaluate("document.getElementById('play').click()");
            await page.waitFor("!window.kova.finished() && window.kova.status().ghost === ''");
            assert.equal(await page.evaluate("document.getElementById('race-line').hidden"), true);
            assert.deepEqual(page.errors, []);
        } finally {
            await page.close();
        }
    });

    test('on a phone held upright a race shows both wells, a game alone only the player\'s', async () => {
        const page = await openWithRecords('', true);
        const canvas = () => page.evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
            return { left: r.left, right: r.right, width: r.width, height: r.height }; })()`);
        try {
            await page.evaluate("document.getElementById('play').click()");
            await page.waitFor('window.kova.status().frame > 10');
            const alone = await canvas();
            assert.ok(Math.abs(alone.width / alone.height - 22 / 46) < 0.02, JSON.stringify(alone));
            await page.evaluate("document.getElementById('race').click()");
            await page.waitFor("window.kova.status().ghost === 'best' && window.kova.status().frame > 300");
            const raced = await canvas();
            assert.ok(Math.abs(raced.width / raced.height - 62 / 46) < 0.02, JSON.stringify(raced));
            assert.ok(raced.left >= 0 && raced.right <= 390, `within the screen: ${JSON.stringify(raced)}`);
            await page.press(Keys.F3);
            await page.waitFor('window.kova.status().stepMode === 1');
            await sleep(100);
            await keepShot(page, 'race-390x844.png');
            assert.deepEqual(page.errors, []);
        } finally {
            await page.close();
        }
    });
});

// The replay's keys in frame `frame` (1 = the first frame), as the viewer shows them.
function keysInFrame(replay, frame) {
    let at = 0;
    for (const line of replay.split('\n')) {
        const m = /^(\d+)\s+(\S+)$/.exec(line.trim());
        if (!m || line.startsWith('seed')) continue;
        at += Number(m[1]);
        if (at >= frame) {
            const held = m[2].split('+');
            const names = [['left', 'L'], ['right', 'R'], ['down', 'v'], ['a', 'A'], ['s', 'S'], ['d', 'D']];
            return `Keys  ${names.map(([name, letter]) => (held.includes(name) ? letter : '.')).join(' ')}`;
        }
    }
    return 'Keys  . . . . . .';
}

describe('the viewer', () => {
    test('shows the keys held in the frame on screen and whether it is paused, and seeks with , [ ] Home End', async () => {
        const page = await openWithRecords('?replay=/demo/long-999.kova');
        const replay = readFileSync(join(server.repo, 'demo', 'long-999.kova'), 'utf8');
        const status = () => page.evaluate('window.kova.status()');
        const level = async () => (await status()).level;
        const shown = () => page.evaluate(`({ keys: document.getElementById('view-keys').textContent,
            state: document.getElementById('view-state').textContent })`);
        try {
            await page.waitFor('window.kova.status().frame > 10');
            assert.equal((await shown()).state, 'Running');
            await page.press(Keys.Space);
            await page.waitFor('window.kova.status().paused === 1');
            await page.waitFor("document.getElementById('view-state').textContent === 'Paused'");

            // ']' goes to the first frame of section 2; ',' one back is still in section 1.
            await page.press(SeekKeys.BracketRight);
            await page.waitFor(`window.kova.status().frame > 100`);
            const section2 = (await status()).frame;
            assert.ok((await level()) >= 100, 'in section 2');
            let heldSeen = 0;
            for (let back = 0; back < 25; ++back) {
                const frame = (await status()).frame;
                await page.waitFor(`document.getElementById('view-keys').textContent === ${JSON.stringify(keysInFrame(replay, frame))}`, 5000);
                if (!keysInFrame(replay, frame).endsWith('. . . . . .')) heldSeen += 1;
                await page.press(SeekKeys.Comma);
                await page.waitFor(`window.kova.status().frame === ${frame - 1}`);
                if (back === 0) assert.ok((await level()) < 100, 'one frame back is section 1');
            }
            assert.ok(heldSeen > 0, 'some of the frames looked at hold a key');
            assert.equal((await status()).paused, 1, 'a step back leaves it paused');

            // ']' twice and '[' once: section 2 again.
            await page.press(SeekKeys.BracketRight);
            await page.waitFor(`window.kova.status().frame === ${section2}`);
            await page.press(SeekKeys.BracketRight);
            await page.waitFor(`window.kova.status().frame > ${section2}`);
            assert.ok((await level()) >= 200);
            await page.press(SeekKeys.BracketLeft);
            await page.waitFor(`window.kova.status().frame === ${section2}`);

            // End: where the game ended (level 999); Home: the start.
            await page.press(SeekKeys.End);
            await page.waitFor('window.kova.status().frame > 20000', 30000);
            assert.equal(await level(), 999);
            await page.press(SeekKeys.Home);
            await page.waitFor('window.kova.status().frame === 0');
            assert.equal(await page.evaluate('window.kova.finished()'), false);
            assert.deepEqual(page.errors, []);
        } finally {
            await page.close();
        }
    });
});
