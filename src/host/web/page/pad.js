// The buttons held by the page's touch buttons and gamepads, as the game's
// button bits; the page hands them to the module before every tick
// (kova_set_pad_buttons), where they are added to the keys'. Called by
// touch.js and gamepad.js as their buttons go down and up, and by page.js
// around each tick; tested in tests/web/.
//
// - Each source (a finger, a pad's button) holds one button; a button is
//   down while any source holds it, so two thumbs or a finger and a pad mix.
// - A press shorter than a frame still counts: a button that went down since
//   the last tick stays down for that tick, even if it is already up again.
// - Releasing a source that holds nothing, or twice, changes nothing.

export const PadBits = { left: 0x10, right: 0x20, down: 0x40, a: 0x08, s: 0x04, d: 0x02 };

export class PadButtons {
    constructor() {
        this.down = new Map();  // source -> bit
        this.latched = 0;  // went down since the last tick
    }

    press(source, bit) {
        if (!bit) return;
        this.down.set(source, bit);
        this.latched |= bit;
    }

    release(source) {
        this.down.delete(source);
    }

    // Every source whose name starts with `prefix` (a pad lost, the focus gone).
    releaseAll(prefix = '') {
        for (const source of [...this.down.keys()]) if (source.startsWith(prefix)) this.down.delete(source);
    }

    // The bits the coming tick holds.
    bits() {
        let bits = this.latched;
        for (const bit of this.down.values()) bits |= bit;
        return bits;
    }

    // A tick has taken bits(): a short press has had its frame.
    ticked() {
        this.latched = 0;
    }
}
