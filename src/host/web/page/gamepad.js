// Gamepads through the Gamepad API, polled once per animation frame by
// page.js (before the frame's ticks). Tested in tests/web/ with a pad put in
// place of navigator.getGamepads before the page loads.
//
// - The buttons are those of the standard mapping, by number: the D-pad
//   (14 left, 15 right, 13 down), the face buttons for the turns (0 A, 2 D,
//   1 S), Start (9) for play again, Back (8) for OK. The mapping is a text of lines
//   "BUTTON = N[, N...]" as kova.conf binds keys, shown and changed in the
//   Keys box; buttons without a line keep their numbers.
// - The left stick moves too: past the dead zone, left, right or down.
// - A pad's button that goes down presses its game button in PadButtons (the
//   frame sampling, a press shorter than a frame, several pads: as touch);
//   again and ok act on the way down.
// - A pad that appears or goes is told through onChange; a pad that goes
//   lets go of all its buttons.

import { PadBits } from './pad.js';

export const DeadZone = 0.5;
export const PadButtonNames = ['left', 'right', 'down', 'a', 'd', 's', 'again', 'ok'];
export const DefaultPadMap = { left: [14], right: [15], down: [13], a: [0], d: [2], s: [1], again: [9], ok: [8] };

export function padMapText(map) {
    return PadButtonNames.map((name) => `${name} = ${map[name].join(', ')}`).join('\n');
}

// A mapping from its text: { map } or { error } naming the line.
export function parsePadMap(text) {
    const map = structuredClone(DefaultPadMap);
    const lines = text.split(/\r?\n/);
    for (let i = 0; i < lines.length; ++i) {
        const line = lines[i].replace(/#.*/, '').trim();
        if (line === '') continue;
        const where = `gamepad line ${i + 1}`;
        const m = /^([a-z]+)\s*=\s*(.*)$/i.exec(line);
        if (!m) return { error: `${where}: expected "BUTTON = N[, N...]"` };
        const name = m[1].toLowerCase();
        if (!PadButtonNames.includes(name))
            return { error: `${where}: unknown button '${m[1]}' (buttons: ${PadButtonNames.join(' ')})` };
        const numbers = m[2].split(',').map((n) => n.trim());
        if (numbers.some((n) => !/^\d{1,2}$/.test(n) || Number(n) > 31))
            return { error: `${where}: button numbers are 0 to 31, not '${m[2]}'` };
        map[name] = numbers.map(Number);
    }
    return { map };
}

// The names of `map`'s buttons that `pad` holds, the stick included.
export function heldNames(pad, map) {
    const held = new Set();
    for (const name of PadButtonNames)
        if (map[name].some((n) => pad.buttons[n]?.pressed || (pad.buttons[n]?.value ?? 0) > 0.5)) held.add(name);
    const [x = 0, y = 0] = pad.axes ?? [];
    if (x <= -DeadZone) held.add('left');
    if (x >= DeadZone) held.add('right');
    if (y >= DeadZone) held.add('down');
    return held;
}

export class Gamepads {
    // `actions`: { again(), ok() }; `onChange(message)` when a pad comes or goes.
    constructor(pad, actions, onChange) {
        this.pad = pad;
        this.actions = actions;
        this.onChange = onChange;
        this.map = structuredClone(DefaultPadMap);
        this.held = new Map();  // pad index -> Set of names
    }

    poll() {
        const pads = navigator.getGamepads ? [...navigator.getGamepads()] : [];
        const seen = new Set();
        for (const gamepad of pads) {
            if (!gamepad || gamepad.connected === false) continue;
            seen.add(gamepad.index);
            const before = this.held.get(gamepad.index);
            if (before === undefined) this.onChange(`Gamepad ${gamepad.index + 1} connected: ${gamepad.id}`);
            const now = heldNames(gamepad, this.map);
            for (const name of now) {
                if (before?.has(name)) continue;
                if (PadBits[name]) this.pad.press(`pad:${gamepad.index}:${name}`, PadBits[name]);
                else this.actions[name]?.();
            }
            for (const name of before ?? []) if (!now.has(name)) this.pad.release(`pad:${gamepad.index}:${name}`);
            this.held.set(gamepad.index, now);
        }
        for (const index of [...this.held.keys()]) {
            if (seen.has(index)) continue;
            this.held.delete(index);
            this.pad.releaseAll(`pad:${index}:`);
            this.onChange(`Gamepad ${index + 1} lost: its buttons are let go`);
        }
    }
}
