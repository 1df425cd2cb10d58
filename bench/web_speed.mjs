// The page's figures: its size, and how fast a replay runs at speed=max in
// headless Chromium against the native headless runner on the same replay.
// Run by hand after ./tools/web-test (which builds the page and installs the
// test client): node bench/web_speed.mjs [REPLAY] [RUNS]

import { execFileSync } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launchBrowser, servePage, sleep } from '../tests/web/support/browser.mjs';

const repo = resolve(new URL('..', import.meta.url).pathname);
const replay = process.argv[2] ?? 'demo/long-999.kova';
const runs = Number(process.argv[3] ?? 3);
const kova = process.env.KOVA_BINARY || join(repo, 'build', 'kova');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function pageSize() {
    const dir = join(repo, 'build-web');
    const files = readdirSync(dir).map((name) => [name, statSync(join(dir, name)).size]);
    return { files, total: files.reduce((sum, [, size]) => sum + size, 0) };
}

function nativeSeconds() {
    const start = process.hrtime.bigint();
    execFileSync(kova, ['--headless', join(repo, replay)]);
    return Number(process.hrtime.bigint() - start) / 1e9;
}

// From the first frame seen to the end, timed inside the page by polling its status.
async function pageRun(browser, server) {
    const page = await browser.newPage();
    await page.goto(`${server.url}/index.html?replay=/${replay}&speed=max`);
    await page.waitFor('window.kova !== undefined && window.kova.status().frame > 0', 30000, 5);
    const first = await page.evaluate('({ f: window.kova.status().frame, t: performance.now() })');
    let last;
    for (;;) {
        last = await page.evaluate('({ f: window.kova.status().frame, t: performance.now(), done: window.kova.finished() })');
        if (last.done) break;
        await sleep(5);
    }
    await page.close();
    return { frames: last.f - first.f, seconds: (last.t - first.t) / 1000, total: last.f };
}

const size = pageSize();
for (const [name, bytes] of size.files) console.log(`${name.padEnd(16)} ${String(bytes).padStart(8)} bytes`);
console.log(`${'page'.padEnd(16)} ${String(size.total).padStart(8)} bytes`);

const native = [];
for (let i = 0; i < runs; ++i) native.push(nativeSeconds());
const server = await servePage();
const browser = await launchBrowser();
const page = [];
try {
    for (let i = 0; i < runs; ++i) page.push(await pageRun(browser, server));
} finally {
    await browser.close();
    server.close();
}
const frames = page[0].total;
const nativeFps = frames / median(native);
const pageFps = median(page.map((r) => r.frames / r.seconds));
console.log(`${replay}: ${frames} frames`);
console.log(`native kova --headless: ${median(native).toFixed(3)} s (runs ${native.map((s) => s.toFixed(3)).join(', ')}), ${Math.round(nativeFps)} frames/s`);
console.log(`page speed=max: ${page.map((r) => `${r.frames} frames in ${r.seconds.toFixed(3)} s`).join('; ')}, median ${Math.round(pageFps)} frames/s`);
console.log(`page / native: ${(pageFps / nativeFps).toFixed(3)}; multiple of real time: ${Math.round(pageFps / 60)}x`);
