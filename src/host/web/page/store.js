// The games kept in the browser (localStorage), as the terminal keeps them in
// files: the records index (one "kova-game 1 ..." line per finished game,
// made by the module) and each game's replay text under its file name.
// Called by page.js when a game ends and to list the bests.
//
// - The index is the truth of what was played; a replay is dropped before an
//   index line is: when the storage is full, the oldest replays that are not
//   among the ten best go, oldest first. A best game's replay is never
//   dropped to make room: when nothing else can go, the new game's index
//   line or replay is not kept, and keepGame says which (the page says so
//   and offers the download).
// - Nothing here parses the lines: the module reads them (kova_best_games).

const IndexKey = 'kova.records';
const ReplayPrefix = 'kova.replay.';
const BindingsKey = 'kova.conf';
const PaletteKey = 'kova.palette';
const PadMapKey = 'kova.pad';
const KeepBest = 10;

function storage() {
    try {
        return window.localStorage;
    } catch {
        return null;  // storage switched off: nothing is kept
    }
}

export function loadIndex() {
    return storage()?.getItem(IndexKey) ?? '';
}

export function loadReplay(file) {
    return storage()?.getItem(ReplayPrefix + file) ?? null;
}

export function loadBindingsText() {
    return storage()?.getItem(BindingsKey) ?? '';
}

// A setting kept for the next visit; with the storage full it holds for this one.
function saveSetting(key, text) {
    try {
        storage()?.setItem(key, text);
    } catch {
        // full: nothing more to do
    }
}

export function saveBindingsText(text) {
    saveSetting(BindingsKey, text);
}

export function loadPadMapText() {
    return storage()?.getItem(PadMapKey) ?? '';
}

export function savePadMapText(text) {
    saveSetting(PadMapKey, text);
}

// The colours chosen: a name of Palettes (screen.js).
export function loadPaletteName() {
    return storage()?.getItem(PaletteKey) ?? 'game';
}

export function savePaletteName(name) {
    saveSetting(PaletteKey, name);
}

function keptReplays(s) {
    const files = [];
    for (let i = 0; i < s.length; ++i) {
        const key = s.key(i);
        if (key.startsWith(ReplayPrefix)) files.push(key.slice(ReplayPrefix.length));
    }
    return files.sort();  // names start with the time: oldest first
}

// Runs `write`, making room by dropping replays while the storage is full.
function withRoom(s, protectedFiles, write) {
    for (;;) {
        try {
            write();
            return true;
        } catch {
            const files = keptReplays(s);
            const victim = files.find((f) => !protectedFiles.has(f));
            if (victim === undefined) return false;
            s.removeItem(ReplayPrefix + victim);
        }
    }
}

// Adds a finished game; `bestFiles` are the files of the best games, best
// first (kept longest). Returns { indexed, replayKept }.
export function keepGame(line, file, replayText, bestFiles) {
    const s = storage();
    if (!s) return { indexed: false, replayKept: false };
    const protectedFiles = new Set(bestFiles.slice(0, KeepBest));
    const indexed = withRoom(s, protectedFiles, () => s.setItem(IndexKey, (s.getItem(IndexKey) ?? '') + line));
    const replayKept = indexed && withRoom(s, protectedFiles, () => s.setItem(ReplayPrefix + file, replayText));
    return { indexed, replayKept };
}
