// A small DevTools protocol client for the page's tests: starts Debian's
// headless Chromium with a new empty profile, opens pages and drives them
// (navigation, script, key events, screenshots). Also a static server on
// 127.0.0.1 for the built page and the repository's demo replays.
//
// - Chromium runs with the flags a closed network needs (no QUIC, no
//   background or component traffic, no sync) and is killed at the end
//   whatever happened; its profile folder is removed.
// - One WebSocket to the browser; pages are attached targets with flat
//   sessions, so every command names its session.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, readFile } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import WebSocket from 'ws';

export const Chromium = process.env.KOVA_CHROMIUM || '/usr/bin/chromium';
const Repo = resolve(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '../../..');

export const ChromiumFlags = [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

export async function launchBrowser({ width = 1280, height = 900 } = {}) {
    const profile = mkdtempSync(join(tmpdir(), 'kova-chromium-'));
    const args = [...ChromiumFlags, `--user-data-dir=${profile}`, '--remote-debugging-port=0',
        `--window-size=${width},${height}`, 'about:blank'];
    const proc = spawn(Chromium, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let log = '';
    const url = await new Promise((done, fail) => {
        const timer = setTimeout(() => fail(new Error(`chromium did not start:\n${log}`)), 30000);
        proc.stderr.on('data', (chunk) => {
            log += chunk;
            const m = /DevTools listening on (ws:\/\/\S+)/.exec(log);
            if (m) {
                clearTimeout(timer);
                done(m[1]);
            }
        });
        proc.on('exit', (code) => fail(new Error(`chromium exited (${code}):\n${log}`)));
    });
    const ws = new WebSocket(url, { perMessageDeflate: false, maxPayload: 256 << 20 });
    await new Promise((done, fail) => {
        ws.once('open', done);
        ws.once('error', fail);
    });
    return new Browser(proc, ws, profile);
}

class Browser {
    constructor(proc, ws, profile) {
        this.proc = proc;
        this.ws = ws;
        this.profile = profile;
        this.nextId = 1;
        this.pending = new Map();
        this.listeners = new Set();
        ws.on('message', (data) => {
            const message = JSON.parse(data.toString());
            if (message.id !== undefined) {
                const waiter = this.pending.get(message.id);
                this.pending.delete(message.id);
                if (!waiter) return;
                if (message.error) waiter.fail(new Error(`${waiter.method}: ${message.error.message}`));
                else waiter.done(message.result);
            } else {
                for (const listener of this.listeners) listener(message);
            }
        });
    }

    send(method, params = {}, sessionId = undefined) {
        const id = this.nextId++;
        const message = { id, method, params };
        if (sessionId) message.sessionId = sessionId;
        return new Promise((done, fail) => {
            this.pending.set(id, { done, fail, method });
            this.ws.send(JSON.stringify(message));
        });
    }

    // The next event `method` of `sessionId` for which `test(params)` holds.
    waitEvent(method, sessionId, test = () => true, timeoutMs = 30000) {
        return new Promise((done, fail) => {
            const timer = setTimeout(() => {
                this.listeners.delete(listener);
                fail(new Error(`no ${method} in ${timeoutMs} ms`));
            }, timeoutMs);
            const listener = (message) => {
                if (message.method !== method || message.sessionId !== sessionId || !test(message.params)) return;
                clearTimeout(timer);
                this.listeners.delete(listener);
                done(message.params);
            };
            this.listeners.add(listener);
        });
    }

    async newPage() {
        const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
        const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
        const page = new Page(this, sessionId, targetId);
        await page.send('Page.enable');
        await page.send('Runtime.enable');
        return page;
    }

    async close() {
        try {
            await Promise.race([this.send('Browser.close'), new Promise((done) => setTimeout(done, 3000))]);
        } catch {
            // already gone
        }
        this.ws.terminate();
        const exited = new Promise((done) => {
            if (this.proc.exitCode !== null || this.proc.signalCode !== null) done();
            else this.proc.once('exit', done);
        });
        const killer = setTimeout(() => this.proc.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(killer);
        rmSync(this.profile, { recursive: true, force: true, maxRetries: 5 });
    }
}

class Page {
    constructor(browser, sessionId, targetId) {
        this.browser = browser;
        this.sessionId = sessionId;
        this.targetId = targetId;
        this.errors = [];
        browser.listeners.add((message) => {
            if (message.sessionId !== sessionId) return;
            if (message.method === 'Runtime.exceptionThrown') this.errors.push(message.params.exceptionDetails);
            if (message.method === 'Runtime.consoleAPICalled' && message.params.type === 'error')
                this.errors.push(message.params.args.map((a) => a.value ?? a.description).join(' '));
        });
    }

    send(method, params = {}) {
        return this.browser.send(method, params, this.sessionId);
    }

    async goto(url) {
        const loaded = this.browser.waitEvent('Page.loadEventFired', this.sessionId);
        await this.send('Page.navigate', { url });
        await loaded;
    }

    // Runs before any script of the pages loaded after it.
    async addInitScript(source) {
        await this.send('Page.addScriptToEvaluateOnNewDocument', { source });
    }

    async evaluate(expression) {
        const r = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
        if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
        return r.result.value;
    }

    async waitFor(expression, timeoutMs = 30000, everyMs = 50) {
        const end = Date.now() + timeoutMs;
        for (;;) {
            const value = await this.evaluate(expression);
            if (value) return value;
            if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`);
            await sleep(everyMs);
        }
    }

    // A key event as a keyboard makes it: `type` keyDown, keyUp (rawKeyDown for keys without text).
    async key(type, { code, key, vk, text, autoRepeat = false }) {
        const params = { type, code, key, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk, autoRepeat };
        if (text && type === 'keyDown') params.text = text;
        if (!text && type === 'keyDown') params.type = 'rawKeyDown';
        await this.send('Input.dispatchKeyEvent', params);
    }

    async press(keyInfo) {
        await this.key('keyDown', keyInfo);
        await this.key('keyUp', keyInfo);
    }

    // A phone: the viewport in CSS pixels, its pixel ratio, touch points and a
    // mobile viewport. Set before going to the page (the page reads them at load).
    async emulatePhone({ width = 390, height = 844, dpr = 3 } = {}) {
        await this.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: dpr, mobile: true });
        await this.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    }

    // A touch event: `type` touchStart, touchMove, touchEnd or touchCancel; `points` [{ x, y, id }].
    async touch(type, points) {
        await this.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    }

    // The centre of the first element that `selector` finds, in CSS pixels.
    async centreOf(selector) {
        return this.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
            return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
    }

    async screenshot() {
        const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
        return Buffer.from(data, 'base64');
    }

    async close() {
        await this.browser.send('Target.closeTarget', { targetId: this.targetId });
    }
}

export const Keys = {
    ArrowLeft: { code: 'ArrowLeft', key: 'ArrowLeft', vk: 0x25 },
    ArrowRight: { code: 'ArrowRight', key: 'ArrowRight', vk: 0x27 },
    ArrowDown: { code: 'ArrowDown', key: 'ArrowDown', vk: 0x28 },
    Escape: { code: 'Escape', key: 'Escape', vk: 0x1b },
    Enter: { code: 'Enter', key: 'Enter', vk: 0x0d, text: '\r' },
    F3: { code: 'F3', key: 'F3', vk: 0x72 },
    F4: { code: 'F4', key: 'F4', vk: 0x73 },
    Space: { code: 'Space', key: ' ', vk: 0x20, text: ' ' },
    Period: { code: 'Period', key: '.', vk: 0xbe, text: '.' },
    Equal: { code: 'Equal', key: '=', vk: 0xbb, text: '=' },
    Minus: { code: 'Minus', key: '-', vk: 0xbd, text: '-' },
    KeyA: { code: 'KeyA', key: 'a', vk: 0x41, text: 'a' },
    KeyD: { code: 'KeyD', key: 'd', vk: 0x44, text: 'd' },
    KeyS: { code: 'KeyS', key: 's', vk: 0x53, text: 's' },
    KeyR: { code: 'KeyR', key: 'r', vk: 0x52, text: 'r' },
    KeyM: { code: 'KeyM', key: 'm', vk: 0x4d, text: 'm' },
    KeyP: { code: 'KeyP', key: 'p', vk: 0x50, text: 'p' },
};

// Frames of a recording text in which `key` is held.
export function framesHolding(recording, key) {
    let frames = 0;
    for (const line of recording.split('\n')) {
        const m = /^(\d+)\s+(\S+)/.exec(line.replace(/#.*/, '').trim());
        if (m && m[2].split('+').includes(key)) frames += Number(m[1]);
    }
    return frames;
}

export function sleep(ms) {
    return new Promise((done) => setTimeout(done, ms));
}

const Types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
    '.kova': 'text/plain', '.png': 'image/png', '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json' };

// Serves the built page at / and the repository's demo/ at /demo/, on
// 127.0.0.1; /never-answers takes the request and never answers it.
export async function servePage(pageDir = join(Repo, 'build-web')) {
    const server = createServer((request, response) => {
        const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
        if (path === '/never-answers') return;
        const inDemo = path.startsWith('/demo/');
        const root = inDemo ? join(Repo, 'demo') : pageDir;
        const file = normalize(join(root, inDemo ? path.slice(6) : path === '/' ? 'index.html' : path));
        if (!file.startsWith(root)) {
            response.writeHead(403).end();
            return;
        }
        readFile(file, (error, data) => {
            if (error) {
                response.writeHead(404).end();
                return;
            }
            response.writeHead(200, { 'Content-Type': Types[extname(file)] ?? 'application/octet-stream' });
            response.end(data);
        });
    });
    await new Promise((done) => server.listen(0, '127.0.0.1', done));
    return {
        url: `http://127.0.0.1:${server.address().port}`,
        close: () => {
            if (!server.listening) return;
            server.closeAllConnections();
            server.close();
        },
        repo: Repo,
    };
}
