// Links, refusals and the page's storage in headless Chromium: a link made
// by kova --link plays to the native dump, and so does the page's own Share
// link; bad links and bad ?seed= / ?speed= show their messages (the command
// line's words); a ?replay= that never answers times out; a file over
// 64 MiB is refused by its size; a full storage keeps the best games'
// replays and says the new game is not kept; the page loads offline after
// the first visit. Run by tools/web-test.

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateRawSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import { Keys, launchBrowser, servePage, sleep } from './support/browser.mjs';

let server;
let browser;
let scratch;

before(async () => {
    server = await servePage();
    browser = await launchBrowser();
    scratch = mkdtempSync(join(tmpdir(), 'kova-links-'));
});

after(async () => {
    await browser?.close();
    server?.close();
    rmSync(scratch, { recursive: true, force: true });
});

const kova = () => process.env.KOVA_BINARY || join(server.repo, 'build', 'kova');
const nativeDump = (file) => JSON.parse(execFileSync(kova(), ['--headless', file, '--dump'], { maxBuffer: 64 << 20 }));
// What the command line says, without "kova: " and its hint.
const nativeError = (args) => spawnSync(kova(), args).stderr.toString().replace(/^kova: /, '').replace(/ \(see kova --help\)\n$/, '').trim();

async function open(path) {
    const page = await browser.newPage();
    await page.goto(`${server.url}/${path}`);
    await page.waitFor('window.kova !== undefined');
    return page;
}

const boxText = (page) => page.evaluate(`(() => ({ title: document.getElementById('box-title').textContent,
    text: document.getElementById('box-text').textContent, best: document.getElementById('box-best').textContent,
    shown: !document.getElementById('box').hidden,
    download: !document.getElementById('box-download').hidden }))()`);

// Watches the link's game at full speed to its end; its dump.
async function playedDump(page) {
    await page.waitFor('window.kova.status().watching === 1');
    await page.press(Keys.KeyM);
    await page.waitFor('window.kova.finished()', 60000);
    return JSON.parse(await page.evaluate('window.kova.dump()'));
}

describe('links', () => {
    test('kova --link\'s link and the page\'s Share link play to the native dump', async () => {
        const demo = join(server.repo, 'demo/demo.kova');
        const link = execFileSync(kova(), ['--link', demo]).toString().trim();
        assert.match(link, /^index\.html#r=[A-Za-z0-9_-]+$/);
        const page = await open(link);
        let shared;
        try {
            assert.deepEqual(await playedDump(page), nativeDump(demo));
            await page.evaluate("document.getElementById('box-share').click()");
            await page.waitFor("document.getElementById('box-link').value !== ''");
            shared = await page.evaluate("document.getElementById('box-link').value");
            assert.deepEqual(page.errors, []);
        } finally {
            await page.close();
        }
        assert.ok(shared.startsWith(`${server.url}/index.html#r=`), shared);
        const again = await open(shared.slice(server.url.length + 1));
        try {
            assert.deepEqual(await playedDump(again), nativeDump(demo));
        } finally {
            await again.close();
        }
    });

    const bad = 'kova-replay 1\nseed 1\n3 left+jump\n';
    const badFile = () => {
        const file = join(scratch, 'bad.kova');
        writeFileSync(file, bad);
        return file;
    };
    const cases = [
        { name: 'not base64url', fragment: 'a+b', title: 'Cannot open the link', text: () => 'the link is damaged (not base64url)' },
        { name: 'not deflate', fragment: 'AAAAAAAA', title: 'Cannot open the link', text: () => 'the link is damaged (its data does not inflate)' },
        { name: 'over 64 KiB', fragment: 'A'.repeat((64 << 10) + 1), title: 'Cannot open the link', text: () => 'the link is 65537 characters long, over the limit of 65536' },
        {
            name: 'an invalid replay', fragment: deflateRawSync(bad).toString('base64url'), title: 'Not a replay',
            // The parser's message, as kova --headless gives it for the same text.
            text: () => nativeError(['--headless', badFile()]).replace(badFile(), 'the shared game'),
        },
    ];
    for (const c of cases) {
        test(`a link that is ${c.name} shows why`, async () => {
            const page = await open(`index.html#r=${c.fragment}`);
            try {
                await page.waitFor("!document.getElementById('box').hidden && document.getElementById('box-title').textContent !== ''");
                const box = await boxText(page);
                assert.equal(box.title, c.title);
                assert.equal(box.text, c.text());
                assert.equal((await page.evaluate('window.kova.status()')).end, 'none', 'nothing runs');
            } finally {
                await page.close();
            }
        });
    }
});

describe('refusals', () => {
    const cases = [
        ['seed', 'abc'], ['seed', 'NaN'], ['seed', '1e99'], ['seed', '-1'], ['seed', '1.5'], ['seed', '4294967296'],
        ['speed', '3'], ['speed', 'fast'],
    ];
    for (const [name, value] of cases) {
        test(`?${name}=${value} is refused as --${name} ${value} is`, async () => {
            const query = name === 'seed' ? `?seed=${value}` : `?replay=/demo/demo.kova&speed=${value}`;
            const page = await open(`index.html${query}`);
            try {
                const args = name === 'seed' ? ['--seed', value] : ['--replay', 'x.kova', '--speed', value];
                const words = nativeError(args).replace(`--${name} `, `?${name}= `);
                await page.waitFor("!document.getElementById('box').hidden");
                const box = await boxText(page);
                assert.equal(box.text, words);
                await sleep(200);
                assert.equal((await page.evaluate('window.kova.status()')).end, 'none', 'nothing was started');
            } finally {
                await page.close();
            }
        });
    }

    test('?seed=0x10 and ?speed=1/4 are taken', async () => {
        const page = await open('index.html?seed=0x10');
        try {
            await page.waitFor('window.kova.status().frame > 5');
            assert.equal((await page.evaluate('window.kova.status()')).seed, 16);
        } finally {
            await page.close();
        }
        const watching = await open('index.html?replay=/demo/demo.kova&speed=1/4');
        try {
            await watching.waitFor("window.kova.status().watching === 1 && window.kova.status().speed === '1/4'");
        } finally {
            await watching.close();
        }
    });

    test('a ?replay= that never answers is given up with a message', async () => {
        const page = await open('index.html?replay=/never-answers');
        try {
            await page.waitFor("document.getElementById('box-title').textContent === 'Cannot load the replay'", 30000, 250);
            assert.equal((await boxText(page)).text, '/never-answers: no answer in 15 s');
        } finally {
            await page.close();
        }
    });

    test('a file over 64 MiB is refused by its size before it is read', async () => {
        const file = join(scratch, 'huge.kova');
        writeFileSync(file, '');
        truncateSync(file, (64 << 20) + 1);  // sparse: nothing to read in any case
        const page = await open('index.html');
        try {
            const { root } = await page.send('DOM.getDocument');
            const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#open' });
            await page.send('DOM.setFileInputFiles', { nodeId, files: [file] });
            await page.waitFor("document.getElementById('box-title').textContent === 'Not a replay'", 5000);
            assert.equal((await boxText(page)).text, 'huge.kova: file larger than 64 MiB');
        } finally {
            await page.close();
        }
    });
});

// Fills the origin's localStorage to the last character it takes.
const FillStorage = `(() => {
    let chunk = 'x'.repeat(1 << 20);
    for (let i = 0; chunk.length > 0; ++i) {
        try { localStorage.setItem('fill.' + i, chunk); } catch { chunk = chunk.slice(0, chunk.length >> 1); }
    }
})()`;

test('with the storage full, the best games keep their replays and the new game says it is not kept', async () => {
    const page = await open('index.html?seed=31');
    try {
        await page.evaluate('localStorage.clear()');
        for (let game = 0; game < 3; ++game) {
            await page.waitFor('!window.kova.finished() && window.kova.status().frame > 20');
            await page.press(Keys.Escape);
            await page.waitFor('window.kova.finished()');
            await page.press(Keys.KeyR);
        }
        await page.waitFor('!window.kova.finished() && window.kova.status().frame > 20');
        const replays = `Object.keys(localStorage).filter((k) => k.startsWith('kova.replay.')).sort()`;
        const kept = await page.evaluate(replays);
        assert.equal(kept.length, 3);
        await page.evaluate(FillStorage);
        await page.press(Keys.Escape);
        await page.waitFor("!document.getElementById('box').hidden && window.kova.finished()");
        const box = await boxText(page);
        assert.match(box.best, /not kept: the browser's storage for this page is full\. Download the recording/);
        assert.ok(box.download, 'the download is offered');
        assert.deepEqual(await page.evaluate(replays), kept, 'no best game\'s replay was dropped');
        assert.deepEqual(page.errors, []);
    } finally {
        await page.evaluate('localStorage.clear()');
        await page.close();
    }
});

test('the manifest and the service worker are served, and the page plays offline after a visit', async () => {
    const own = await servePage();  // its own origin: closed at the end
    const page = await browser.newPage();
    try {
        await page.goto(`${own.url}/index.html`);
        await page.waitFor('window.kova !== undefined');
        const manifest = await page.evaluate("fetch(document.querySelector('link[rel=manifest]').href).then((r) => r.json())");
        assert.equal(manifest.short_name, 'KOVA');
        assert.equal(manifest.display, 'standalone');
        await page.waitFor('navigator.serviceWorker.ready.then(() => navigator.serviceWorker.controller !== null)', 30000);
        await page.send('Network.enable');
        await page.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
        own.close();  // and no server either
        await page.goto(`${own.url}/index.html?seed=5`);
        await page.waitFor('window.kova !== undefined && window.kova.status().frame > 30');
        assert.deepEqual(page.errors, []);
    } finally {
        await page.close();
        own.close();
    }
});
