// The on-screen buttons of touch screens: Left, Right, Down, the turns A/D
// and S, and the report's R (play again) and OK, each an element with
// data-button="left|right|down|a|d|s|again|ok" in index.html. Called once by
// page.js, which says what again and ok do; tested in tests/web/ with
// DevTools touch events.
//
// - A button is held from pointerdown to pointerup or pointercancel, and a
//   finger sliding off it lets it go (the browser's implicit capture of touch
//   pointers is released, so pointerleave comes). Each finger is its own
//   source in PadButtons: a turn while Left is held is two buttons.
// - The game's buttons are sampled per frame like keys (PadButtons holds a
//   tap shorter than a frame for one frame); again and ok act at once.
// - The buttons show on touch screens: where the browser says it has touch
//   points or a coarse pointer, or once a touch is seen.

import { PadBits } from './pad.js';

export function isTouchScreen() {
    return navigator.maxTouchPoints > 0 || window.matchMedia?.('(pointer: coarse)').matches === true;
}

// `actions`: { again(), ok() }; `onShow()` when the buttons appear.
export function wireTouch(root, pad, actions, onShow) {
    const show = () => {
        if (document.body.classList.contains('touch')) return;
        document.body.classList.add('touch');
        root.hidden = false;
        onShow();
    };
    if (isTouchScreen()) show();
    window.addEventListener('touchstart', show, { passive: true });
    for (const element of root.querySelectorAll('[data-button]')) {
        const name = element.dataset.button;
        const bit = PadBits[name] ?? 0;
        const source = (e) => `touch:${e.pointerId}`;
        element.addEventListener('pointerdown', (e) => {
            e.preventDefault();
            if (element.hasPointerCapture?.(e.pointerId)) element.releasePointerCapture(e.pointerId);
            element.classList.add('held');
            if (bit) pad.press(source(e), bit);
            else actions[name]?.();
        });
        const up = (e) => {
            element.classList.remove('held');
            pad.release(source(e));
        };
        for (const type of ['pointerup', 'pointercancel', 'pointerleave']) element.addEventListener(type, up);
        // No long-press menu, selection or double-tap zoom on the buttons.
        element.addEventListener('contextmenu', (e) => e.preventDefault());
    }
}
