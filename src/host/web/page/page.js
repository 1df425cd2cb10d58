// The page: loads the game's module (kova-web.js), calls its session's tick
// 60 times a second from requestAnimationFrame, forwards it the keys, draws
// its picture, and keeps the games. Everything a tick does (the frames, the
// replay viewer's speed, pause and step, frame stepping, the end) is the
// module's; the module's calls are listed in src/host/web/web_exports.h.
//
// - Play: a game starts at once with ?seed=N, else from the start box
//   (Enter, or the button). R plays again once a game is over. Keys, touch
//   buttons (touch.js) and gamepads (gamepad.js) play together.
// - Race your best: a game played with the best kept game's replay run as a
//   ghost in the second well (the module's session draws it); the panel names
//   it, and a phone held upright shows both wells. The game, its recording
//   and its records are those of a game without the ghost.
// - Watch: ?replay=URL (with &speed=max or &speed=0.25 ... 16), a link's
//   #r= fragment (link.js), a file from the picker, or one dropped on the
//   page; Space pauses, . steps a frame, , steps one back, [ and ] jump to
//   the previous and next section, Home to the start, End to where the game
//   ended, - and + change the speed, M runs as fast as it can, Esc leaves.
//   The panel shows the keys held in the frame on screen and whether it is
//   paused.
// - The records: the best games with their section times, the game-over
//   box's section times, and the progress chart (chart.js) of the last games.
// - ?seed= and ?speed= take what kova --seed and --speed take; other values
//   are refused in the box with the command line's words. Files over 64 MiB
//   are refused by their size, and a ?replay= that does not answer in
//   FetchTimeoutMs is given up with a message.
// - A phone held upright shows the player's well alone, as large as fits,
//   with the buttons below (the layout's "phone" class).
// - The tab hidden, nothing runs; losing the focus releases every key.
// - window.kova: recording(), dump(), finished(), status() for tests and tools.

import createKova from './kova-web.js';
import { createPacer, ticksDue, resetPacer } from './pacer.js';
import { HeldKeys, isCommandKey, virtualKeyOf } from './keys.js';
import { Screen } from './screen.js';
import * as store from './store.js';
import { PadButtons } from './pad.js';
import { wireTouch } from './touch.js';
import { Gamepads, padMapText, parsePadMap } from './gamepad.js';
import { canShare, linkFragment, replayOfLink, MaxReplayBytes } from './link.js';
import { registerOffline } from './offline.js';
import { PlayerWell, BothWells, WholePicture } from './screen.js';
import { ChartGames, progressChart } from './chart.js';

const PanelWidth = 240;
const NarrowWidth = 640;
const BestShown = 5;
const FetchTimeoutMs = 15000;

const $ = (id) => document.getElementById(id);

// ---- the module's calls, with strings across

function moduleCalls(m) {
    const text = (ptr) => m.UTF8ToString(ptr);
    const withStrings = (strings, call) => {
        const ptrs = strings.map((s) => {
            const size = m.lengthBytesUTF8(s) + 1;
            const ptr = m._malloc(size);
            m.stringToUTF8(s, ptr, size);
            return ptr;
        });
        try {
            return call(...ptrs);
        } finally {
            ptrs.forEach((ptr) => m._free(ptr));
        }
    };
    return {
        start: (seed) => m._kova_start(seed >>> 0),
        race: (seed, replay, name) => withStrings([replay, name], (r, n) => m._kova_race(seed >>> 0, r, n)) === 1,
        watch: (replay, name) => withStrings([replay, name], (r, n) => m._kova_watch(r, n)) === 1,
        error: () => text(m._kova_error()),
        tick: () => m._kova_tick(),
        finished: () => m._kova_finished() === 1,
        stepMode: () => m._kova_step_mode() === 1,
        held: () => m.HEAPU8.subarray(m._kova_keys(), m._kova_keys() + 256),
        keyButtons: (vk) => m._kova_key_buttons(vk),
        setPadButtons: (bits) => m._kova_set_pad_buttons(bits),
        optionRefusal: (name, value) => withStrings([name, value], (n, v) => text(m._kova_option_refusal(n, v))),
        keyEvent: (vk) => m._kova_key_event(vk),
        viewerKey: (vk) => m._kova_viewer_key(vk),
        viewerSpeed: (name) => withStrings([name], (n) => m._kova_viewer_speed(n)) === 1,
        pause: () => m._kova_pause(),
        cells: () => {
            const at = m._kova_cells() >> 1;
            return m.HEAPU16.subarray(at, at + 80 * 50 * 2);
        },
        dump: () => text(m._kova_dump()),
        recording: () => text(m._kova_recording()),
        report: () => text(m._kova_report()),
        status: () => JSON.parse(text(m._kova_status())),
        setBindings: (conf) => withStrings([conf], (c) => text(m._kova_set_bindings(c))),
        gameRecord: (startMs, file) => withStrings([file], (f) => text(m._kova_game_record(startMs, f))),
        bestLine: (index, startMs, file) =>
            withStrings([index, file], (i, f) => text(m._kova_best_line(i, startMs, f))),
        bestGames: (index, count) => JSON.parse(withStrings([index], (i) => text(m._kova_best_games(i, count)))),
        lastGames: (index, count) => JSON.parse(withStrings([index], (i) => text(m._kova_last_games(i, count)))),
        gameJson: (startMs, file) => JSON.parse(withStrings([file], (f) => text(m._kova_game_json(startMs, f)))),
    };
}

// ---- the page's state

const params = new URLSearchParams(location.search);
let api = null;
let screen = null;
let keys = null;
let gamepads = null;
const pad = new PadButtons();
const pacer = createPacer();
const run = {
    mode: 'none',  // 'play' | 'watch' | 'none'
    startMs: 0,
    file: '',
    name: '',  // of the replay watched
    racing: false,  // the game played has the best game's ghost beside it
    done: false,  // the end of the run was handled
    shown: {},
};

function gameFileName(startMs) {
    // As the terminal names its games: the start in UTC, then an id of this page.
    const stamp = new Date(startMs).toISOString().replace(/:/g, '');
    return `${stamp}-${pageId}.kova`;
}
const pageId = Math.floor(Math.random() * 90000) + 10000;

function downloadText(text, name) {
    const url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// ---- starting runs

let firstSeed = null;

// ?seed= and ?speed= as kova --seed and --speed take them; the refusal's message, else ''.
function readParams() {
    const refusals = [];
    if (params.has('seed')) {
        const value = params.get('seed');
        const refusal = api.optionRefusal('--seed', value);
        if (refusal) refusals.push(`?seed= ${refusal}`);
        else firstSeed = Number(value) >>> 0;
    }
    if (params.has('speed')) {
        const refusal = api.optionRefusal('--speed', params.get('speed'));
        if (refusal) refusals.push(`?speed= ${refusal}`);
    }
    return refusals.join('\n');
}

// A game being played, ready to keep: its records line and recording. A game
// left for another (a new game, a replay, the page closed) is kept too, as
// the terminal keeps a game whose terminal went away.
function gameToKeep() {
    if (run.mode !== 'play' || run.done || api.status().frame === 0) return null;
    const index = store.loadIndex();
    const line = api.gameRecord(run.startMs, run.file);
    return {
        index, line, file: run.file, recording: api.recording(),
        best: api.bestLine(index, run.startMs, run.file),
        bestFiles: api.bestGames(index + line, 10).map((g) => g.file),
    };
}

// Keeps a game; the words for a game that could not be kept, else ''.
function keep(game) {
    if (!game) return '';
    const { indexed, replayKept } = store.keepGame(game.line, game.file, game.recording, game.bestFiles);
    refreshBests();
    if (!indexed) return 'This game is not kept: the browser\'s storage for this page is full. Download the recording to keep it.';
    if (!replayKept) return 'This game is in the best games, but its recording is not kept: the browser\'s storage ' +
        'for this page is full. Download the recording to keep it.';
    return '';
}

// A game left for another could not be kept: say so, with its download.
function keepLeft(game) {
    const problem = keep(game);
    if (!problem) return;
    const note = $('keep-note');
    note.hidden = false;
    note.querySelector('span').textContent = problem;
    note.querySelector('button').onclick = () => downloadText(game.recording, game.file);
}

// The best game whose replay is kept: { game, replay }, else null.
function bestKept() {
    for (const game of api.bestGames(store.loadIndex(), 10)) {
        const replay = store.loadReplay(game.file);
        if (replay !== null) return { game, replay };
    }
    return null;
}

// `race`: with the best kept game as the ghost (startRace).
function startGame(race = null) {
    keepLeft(gameToKeep());
    const seed = firstSeed ?? (Date.now() >>> 0);
    firstSeed = null;
    if (race) api.race(seed, race.replay, 'best');
    else api.start(seed);
    run.racing = race !== null;
    fitScreen();
    run.mode = 'play';
    run.startMs = Date.now();
    run.file = gameFileName(run.startMs);
    run.done = false;
    resetPacer(pacer);
    pad.ticked();  // a tap before the game is not the game's
    hideBox();
    showViewer(false);
    $('mode-line').textContent = `Playing, seed ${seed}`;
    $('screen').focus();
}

function startRace() {
    const best = bestKept();
    if (best) startGame(best);
}

// Play again: a race again after a race (against the best as it is now).
function playAgain() {
    startGame(run.racing && run.mode === 'play' ? bestKept() : null);
}

// `speed`: the viewer's first speed by name ("max", "2", "0.25" ...), else 1x.
function watchText(text, name, speed = null) {
    const left = gameToKeep();
    if (!api.watch(text, name)) {
        showBox('Not a replay', api.error(), '', false);
        return false;
    }
    keepLeft(left);
    run.mode = 'watch';
    run.racing = false;
    fitScreen();
    run.name = name;
    run.done = false;
    if (speed !== null) api.viewerSpeed(speed);
    resetPacer(pacer);
    hideBox();
    showViewer(true);
    $('screen').focus();
    return true;
}

const TooLarge = 'file larger than 64 MiB';

async function watchUrl(url, speed = null) {
    $('mode-line').textContent = `Loading ${url}`;
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), FetchTimeoutMs);
    try {
        const response = await fetch(url, { signal: abort.signal });
        if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
        if (Number(response.headers.get('Content-Length') ?? 0) > MaxReplayBytes) throw new Error(TooLarge);
        const text = await response.text();
        if (text.length > MaxReplayBytes) throw new Error(TooLarge);
        watchText(text, url.split('/').pop() || url, speed);
    } catch (e) {
        const why = abort.signal.aborted ? `no answer in ${FetchTimeoutMs / 1000} s` : e.message;
        $('mode-line').textContent = '';
        showBox('Cannot load the replay', `${url}: ${why}`, '', false);
    } finally {
        clearTimeout(timer);
    }
}

// Refused by its size before a byte is read: the parser's limit.
function watchFile(file) {
    if (file.size > MaxReplayBytes) {
        showBox('Not a replay', `${file.name}: ${TooLarge}`, '', false);
        return;
    }
    file.text().then((text) => watchText(text, file.name));
}

// The replay of a link's #r= fragment, watched from the start.
async function watchLink(hash) {
    try {
        const text = await replayOfLink(hash.slice(3));
        watchText(text, 'the shared game');
    } catch (e) {
        showBox('Cannot open the link', e.message, '', false);
    }
}

// A link to the page that plays `text`: shown in the box, copied where the browser lets us.
async function share(text) {
    const url = `${location.origin}${location.pathname}${await linkFragment(text)}`;
    const field = $('box-link');
    field.value = url;
    field.hidden = false;
    field.select();
    navigator.clipboard?.writeText(url).catch(() => undefined);
    return url;
}

// ---- the box over the game

// The game-over report ("Label:\tvalue" lines) as a table, else `text` as it is.
function showBox(title, text, best, canDownload, report = '', sections = []) {
    $('box-title').textContent = title;
    $('box-text').textContent = text;
    $('box-text').hidden = text === '';
    const table = $('box-report');
    table.textContent = '';
    for (const line of report ? report.split('\n') : []) {
        const row = table.insertRow();
        const [label, ...value] = line.split('\t').filter((part) => part !== '');
        row.insertCell().textContent = label;
        row.insertCell().textContent = value.join(' ');
    }
    table.hidden = report === '';
    const times = $('box-sections');
    times.textContent = '';
    for (const [k, s] of sections.entries()) {
        const item = document.createElement('li');
        item.textContent = `${k + 1}  ${s.time}`;
        times.appendChild(item);
    }
    $('box-sections-title').hidden = times.hidden = sections.length === 0;
    $('box-best').textContent = best;
    $('box-download').hidden = !canDownload;
    $('box-share').hidden = !canDownload || !canShare();
    $('box-link').hidden = true;
    $('box').hidden = false;
}

function hideBox() {
    $('box').hidden = true;
}

function showStartBox() {
    if ($('layout').classList.contains('phone')) {
        // Under the well on a phone: short, so its button shows without scrolling.
        showBox('KOVA Console "20G Master Mode"', '', 'Tap Play or OK to play.', false);
        $('box-play').textContent = 'Play';
        return;
    }
    showBox('KOVA Console "20G Master Mode"',
        'Left, Right  move\nDown         lock a landed piece\nA, D         turn counter-clockwise\n' +
        'S            turn clockwise\nEsc          quit',
        'Press Enter to play (OK on the screen, Start on a gamepad).', false);
    $('box-play').textContent = 'Play (Enter)';
}

// A run has just ended: keep a played game, then show the report.
function runEnded() {
    const status = api.status();
    const report = api.report();
    $('box-play').textContent = 'Play again (R)';
    if (run.mode === 'play') {
        const game = gameToKeep();
        const sections = api.gameJson(run.startMs, run.file).sections;
        run.done = true;
        const problem = keep(game);
        const best = [game ? game.best : '', problem].filter(Boolean).join('\n');
        const title = status.end === 'gameover' ? 'KOVA Game Over' : 'Game left';
        showBox(title, report ? '' : `Level ${status.level}, score ${status.score}, time ${status.time}`, best, true, report,
            sections);
        if (problem) $('box-download').focus();
    } else {
        run.done = true;
        const how = status.end === 'script' ? 'The replay ended' : status.end === 'quit' ? 'Left' : 'Game over';
        showBox(`${how}: ${run.name}`, report ? '' : `${status.frame} frames`, '', true, report,
            api.gameJson(0, run.name).sections);
    }
}

// ---- the panel

function setText(id, value) {
    if (run.shown[id] === value) return;
    run.shown[id] = value;
    $(id).textContent = value;
}

function updatePanel() {
    const s = api.status();
    setText('stat-grade', s.grade);
    setText('stat-level', String(s.level));
    setText('stat-score', String(s.score));
    setText('stat-time', s.time);
    const racing = run.mode === 'play' && s.ghost !== '';
    $('race-line').hidden = !racing;
    if (racing) setText('race-line', `Racing your ${s.ghost} game: it is at level ${s.ghostLevel}`);
    if (run.mode === 'watch') {
        setText('view-speed', s.speed === 'max' ? 'max' : `${s.speed}x`);
        setText('view-pause', s.paused ? 'Go on' : 'Pause');
        setText('view-state', s.paused ? 'Paused' : 'Running');
        setText('view-keys', s.keys);
        setText('mode-line', `Watching ${run.name}: ${s.status || `frame ${s.frame} of ${s.totalFrames}`}`);
    } else if (run.mode === 'play' && s.gamePaused) {
        setText('mode-line', 'Paused (P resumes)');
    } else if (run.mode === 'play' && s.stepMode) {
        setText('mode-line', `Frame stepping (F4 ends it), frame ${s.frame}`);
    } else if (run.mode === 'play') {
        setText('mode-line', `${racing ? 'Racing' : 'Playing'}, seed ${s.seed}`);
    }
}

function showViewer(on) {
    $('viewer').hidden = !on;
}

// The best games with their section times, the race's button and the chart, from the records kept.
function refreshBests() {
    const list = $('bests');
    list.textContent = '';
    const index = store.loadIndex();
    $('race').hidden = bestKept() === null;
    $('chart').replaceChildren(progressChart(api.lastGames(index, ChartGames)));
    for (const game of api.bestGames(index, BestShown)) {
        const item = document.createElement('li');
        item.textContent = `${game.grade.trim()} level ${game.level} ${game.time}`;
        if (game.sections.length) {
            const times = document.createElement('span');
            times.className = 'sections';
            game.sections.forEach((s, k) => {
                const time = document.createElement('span');
                time.textContent = `${k + 1} ${s.time}`;  // a section's number never parts from its time
                times.append(k ? '  ' : '', time);
            });
            item.append(times);
        }
        const replay = store.loadReplay(game.file);
        if (replay !== null) {
            const watch = document.createElement('a');
            watch.textContent = 'watch';
            watch.onclick = () => watchText(replay, game.file);
            const save = document.createElement('a');
            save.textContent = 'save';
            save.onclick = () => downloadText(replay, game.file);
            item.append(' ', watch, ' ', save);
            if (canShare()) {
                const link = document.createElement('a');
                link.textContent = 'link';
                link.onclick = () => linkFragment(replay).then((f) => {
                    const url = `${location.origin}${location.pathname}${f}`;
                    navigator.clipboard?.writeText(url).catch(() => undefined);
                    showBox('A link to this game', 'Anyone who opens it watches the game.', '', false);
                    $('box-link').value = url;
                    $('box-link').hidden = false;
                    $('box-link').select();
                });
                item.append(' ', link);
            }
        }
        list.appendChild(item);
    }
}

// ---- ticks

// The session's ticks due at this animation frame, 60 a second: a tick runs
// what the session says (a frame of play, none while frame stepping waits for
// a key, the viewer's frames of a replay) and presents its picture.
function runTicks(time) {
    if (run.mode === 'none' || api.finished()) return 0;
    const due = ticksDue(pacer, time);
    let ran = 0;
    while (ran < due && !api.finished()) {
        api.setPadButtons(pad.bits());
        api.tick();
        pad.ticked();
        ran += 1;
    }
    return ran;
}

// A phone held upright: the well alone, between the values above and the buttons below.
function fitPhone(dpr) {
    $('stage').style.height = '';
    const above = $('stats').getBoundingClientRect().height + 8;
    const below = $('touch').hidden ? 0 : $('touch').getBoundingClientRect().height;
    screen.fit(window.innerWidth - 16, window.innerHeight - above - below - 8, dpr, run.racing ? BothWells : PlayerWell);
}

function fitScreen() {
    const narrow = window.innerWidth < NarrowWidth;
    const phone = narrow && window.innerHeight > window.innerWidth;
    $('layout').classList.toggle('narrow', narrow);
    $('layout').classList.toggle('phone', phone);
    const dpr = window.devicePixelRatio || 1;
    if (phone) {
        fitPhone(dpr);
        return;
    }
    // Touch buttons held sideways float at the bottom: the picture stays above them.
    const below = !narrow && !$('touch').hidden ? $('touch').getBoundingClientRect().height : 0;
    const width = narrow ? window.innerWidth : window.innerWidth - PanelWidth;
    const height = narrow ? Math.floor((window.innerWidth * 50) / 80) : window.innerHeight - below;
    $('stage').style.height = narrow || below ? `${height}px` : '';
    screen.fit(width, height, dpr, WholePicture);
    // Centred on whole device pixels, so the canvas is never resampled.
    const stage = $('stage').getBoundingClientRect();
    const canvas = $('screen');
    const place = (start, room, size) => Math.round((start + (room - size) / 2) * dpr) / dpr - start;
    canvas.style.left = `${place(stage.left, stage.width, parseFloat(canvas.style.width))}px`;
    canvas.style.top = `${place(stage.top, stage.height, parseFloat(canvas.style.height))}px`;
}

let shownDpr = 0;
function tick(time) {
    requestAnimationFrame(tick);
    if (document.hidden) {
        resetPacer(pacer);
        return;
    }
    if ((window.devicePixelRatio || 1) !== shownDpr) {
        shownDpr = window.devicePixelRatio || 1;
        fitScreen();
    }
    gamepads.poll();
    runTicks(time ?? performance.now());
    screen.draw(api.cells(), run.mode === 'play' && api.status().gamePaused === 1);
    updatePanel();
    if (run.mode !== 'none' && api.finished() && !run.done) runEnded();
}

// ---- keys

function typing(event) {
    const t = event.target;
    return t && (t.tagName === 'TEXTAREA' || t.tagName === 'INPUT');
}

// Keys of the page itself: they never reach the browser's own uses (scrolling, find).
function pageUses(vk) {
    return vk !== 0 && (api.keyButtons(vk) !== 0 || isCommandKey(vk) || vk === 0x20 || vk === 0x0d ||
        vk === 0x52 || vk === 0x4d || vk === 0x50 || vk === 0xbe || vk === 0xbd || vk === 0xbb || (vk >= 0x25 && vk <= 0x28) ||
        (run.mode === 'watch' && SeekKeys.includes(vk)));
}

// The viewer's jumps: ',' (a frame back), '[' and ']' (sections), Home, End.
const SeekKeys = [0xbc, 0xdb, 0xdd, 0x24, 0x23];

// While watching: Space, '.', ',', '[', ']', Home, End, '+', '-' and Esc are
// the viewer's (the module ignores other keys); M goes as fast as it runs.
function onViewerKey(vk) {
    if (vk === 0x4d) api.viewerSpeed('max');
    else api.viewerKey(vk);
}

function onKeyDown(event) {
    if (typing(event) || event.ctrlKey || event.metaKey || event.altKey) return;
    const vk = virtualKeyOf(event.code);
    if (pageUses(vk)) event.preventDefault();
    if (event.repeat) return;
    keys.press(event.code, event.repeat);
    if (vk !== 0) api.keyEvent(vk);
    const boxOpen = !$('box').hidden;
    const idle = run.mode === 'none' || api.finished();
    if (vk === 0x52 && (idle || run.mode === 'watch')) playAgain();
    else if (vk === 0x0d && run.mode === 'none') startGame();
    else if (boxOpen && idle && (vk === 0x0d || vk === 0x20 || vk === 0x1b)) hideBox();
    else if (run.mode === 'watch' && !api.finished()) onViewerKey(vk);
    else if (vk === 0x50 && run.mode === 'play' && !api.finished() && api.keyButtons(vk) === 0) api.pause();
}

function onKeyUp(event) {
    if (typing(event)) return;
    const vk = virtualKeyOf(event.code);
    if (pageUses(vk)) event.preventDefault();
    keys.release(event.code);
    if (vk !== 0) api.keyEvent(vk);
}

function releaseKeys() {
    keys.releaseAll();
}

// The report's R and OK, from touch buttons or a pad's Start and Back.
function again() {
    if (run.mode === 'none' || api.finished() || run.mode === 'watch') playAgain();
}

function ok() {
    if (run.mode === 'none') startGame();
    else if (!$('box').hidden && api.finished()) hideBox();
}

// ---- set-up

function wireControls() {
    const act = (id, what) => $(id).addEventListener('click', () => {
        what();
        $('screen').focus();
    });
    act('play', startGame);
    act('box-play', playAgain);
    act('box-close', hideBox);
    act('box-share', () => share(api.recording()));
    act('box-download', () => downloadText(api.recording(), run.mode === 'play' ? run.file : run.name));
    act('download', () => downloadText(api.recording(), run.mode === 'play' ? run.file : run.name || 'kova.kova'));
    act('demo', () => watchUrl('demo.kova'));
    act('view-pause', () => api.viewerKey(0x20));
    act('view-step', () => api.viewerKey(0xbe));
    act('view-slower', () => api.viewerKey(0xbd));
    act('view-faster', () => api.viewerKey(0xbb));
    act('view-max', () => api.viewerSpeed('max'));
    act('view-start', () => api.viewerKey(0x24));
    act('view-previous', () => api.viewerKey(0xdb));
    act('view-back', () => api.viewerKey(0xbc));
    act('view-next', () => api.viewerKey(0xdd));
    act('view-end', () => api.viewerKey(0x23));
    act('race', startRace);
    $('open').addEventListener('change', (e) => {
        if (e.target.files.length) watchFile(e.target.files[0]);
        e.target.value = '';
    });
    $('palette').value = store.loadPaletteName();
    screen.setPalette($('palette').value);
    $('palette').addEventListener('change', () => {
        screen.setPalette($('palette').value);
        store.savePaletteName($('palette').value);
    });
    $('bindings').value = store.loadBindingsText();
    $('bindings-save').addEventListener('click', () => {
        const text = $('bindings').value;
        const error = api.setBindings(text);
        $('bindings-error').textContent = error;
        if (!error) store.saveBindingsText(text);
    });
    const padMap = parsePadMap(store.loadPadMapText());
    gamepads.map = padMap.map ?? gamepads.map;
    $('pad-map').value = padMapText(gamepads.map);
    $('pad-map-error').textContent = padMap.error ?? '';
    $('pad-map-save').addEventListener('click', () => {
        const parsed = parsePadMap($('pad-map').value);
        $('pad-map-error').textContent = parsed.error ?? '';
        if (parsed.error) return;
        gamepads.map = parsed.map;
        store.savePadMapText($('pad-map').value);
    });
    wireTouch($('touch'), pad, { again, ok }, fitScreen);
    window.addEventListener('hashchange', () => {
        if (location.hash.startsWith('#r=')) watchLink(location.hash);
    });
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    window.addEventListener('blur', releaseKeys);
    $('keep-note').querySelector('.close').addEventListener('click', () => {
        $('keep-note').hidden = true;
    });
    document.addEventListener('visibilitychange', () => {
        if (document.hidden) releaseKeys();
        resetPacer(pacer);
    });
    window.addEventListener('resize', fitScreen);
    window.addEventListener('pagehide', () => {
        keep(gameToKeep());
        run.done = true;
    });
    document.addEventListener('dragover', (e) => {
        e.preventDefault();
        document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
    document.addEventListener('drop', (e) => {
        e.preventDefault();
        document.body.classList.remove('dragging');
        if (e.dataTransfer.files.length) watchFile(e.dataTransfer.files[0]);
    });
}

async function main() {
    const module = await createKova();
    api = moduleCalls(module);
    keys = new HeldKeys(api.held);
    gamepads = new Gamepads(pad, { again, ok }, (message) => {
        $('pad-line').hidden = false;
        $('pad-line').textContent = message;
    });
    screen = new Screen($('screen'));
    const bindingsError = api.setBindings(store.loadBindingsText());
    $('bindings-error').textContent = bindingsError;
    wireControls();
    fitScreen();
    refreshBests();
    $('loading').hidden = true;
    window.kova = {
        recording: () => api.recording(),
        dump: () => api.dump(),
        finished: () => api.finished(),
        status: () => api.status(),
    };
    registerOffline();
    const refusals = readParams();
    if (refusals) showBox('Not started', refusals, 'Nothing was played: mend the address and open it again.', false);
    else if (location.hash.startsWith('#r=')) watchLink(location.hash);
    else if (params.has('replay')) watchUrl(params.get('replay'), params.get('speed'));
    else if (firstSeed !== null) startGame();
    else showStartBox();
    requestAnimationFrame(tick);
}

main();
