// The keyboard of the page: which keys are down, from keydown and keyup by
// KeyboardEvent.code. Called by page.js for every key event and focus change;
// tested in tests/web/.
//
// - Keys are named by the console's virtual-key numbers, the numbers the
//   game's bindings (kova.conf) use; KeyboardEvent.code names the physical
//   key, so the layout of the keyboard does not move the game's keys.
// - A key is down from its keydown to its keyup; the browser's own repeats
//   (event.repeat) change nothing. Two keys of one number (both Shift keys,
//   Enter and the keypad's Enter) are down while either is.
// - Losing the focus releases every key: no keyup will come for them.
// - Every change is written at once into `held` (the module's byte array, or
//   any array of 256 numbers), which the next frame samples.

export const Vk = { Return: 0x0d, Escape: 0x1b, Left: 0x25, Up: 0x26, Right: 0x27, Down: 0x28, F3: 0x72, F4: 0x73 };

const named = {
    ArrowLeft: Vk.Left, ArrowUp: Vk.Up, ArrowRight: Vk.Right, ArrowDown: Vk.Down,
    Enter: Vk.Return, NumpadEnter: Vk.Return, Escape: Vk.Escape, Space: 0x20, Tab: 0x09, Backspace: 0x08,
    Insert: 0x2d, Delete: 0x2e, Home: 0x24, End: 0x23, PageUp: 0x21, PageDown: 0x22,
    ShiftLeft: 0x10, ShiftRight: 0x10, ControlLeft: 0x11, ControlRight: 0x11, AltLeft: 0x12, AltRight: 0x12,
    Semicolon: 0xba, Equal: 0xbb, Comma: 0xbc, Minus: 0xbd, Period: 0xbe, Slash: 0xbf, Backquote: 0xc0,
    BracketLeft: 0xdb, Backslash: 0xdc, BracketRight: 0xdd, Quote: 0xde,
};

// The virtual-key number of a KeyboardEvent.code; 0 for keys the game has no number for.
export function virtualKeyOf(code) {
    if (Object.prototype.hasOwnProperty.call(named, code)) return named[code];
    let m = /^Key([A-Z])$/.exec(code);
    if (m) return m[1].charCodeAt(0);
    m = /^Digit([0-9])$/.exec(code);
    if (m) return m[1].charCodeAt(0);
    m = /^F([1-9]|1[0-2])$/.exec(code);
    if (m) return 0x6f + Number(m[1]);
    return 0;
}

export function isCommandKey(vk) {
    return vk === Vk.Escape || vk === Vk.F3 || vk === Vk.F4;
}

export class HeldKeys {
    // `held()` gives the array to write into (the module's memory may move).
    constructor(held) {
        this.held = held;
        this.down = new Map();  // code -> virtual key
    }

    // A keydown; returns the virtual key, or 0 for a repeat or an unknown key.
    press(code, repeat) {
        const vk = virtualKeyOf(code);
        if (vk === 0 || repeat || this.down.has(code)) return 0;
        this.down.set(code, vk);
        this.held()[vk] = 1;
        return vk;
    }

    // A keyup; returns the virtual key, or 0 when the key was not down.
    release(code) {
        const vk = this.down.get(code);
        if (vk === undefined) return 0;
        this.down.delete(code);
        if (![...this.down.values()].includes(vk)) this.held()[vk] = 0;
        return vk;
    }

    releaseAll() {
        this.down.clear();
        this.held().fill(0);
    }

    isDown(vk) {
        return this.held()[vk] !== 0;
    }
}
