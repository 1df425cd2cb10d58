// The page's own waiting: at every animation frame, how many of the
// session's ticks are due at 60 per second from performance.now() (how many
// game frames a tick runs is the session's: one in play, the viewer's number
// in a replay). Called by page.js once per requestAnimationFrame; tested in
// tests/web/.
//
// - The schedule is kept in absolute times (`next` moves on by exact periods),
//   so displays of 60, 120 or 144 Hz, or an uneven one, all run 60 frames a
//   second on average; a frame due within a quarter period is run now, so
//   timestamps that jitter around the due time do not pile up frames.
// - A late animation frame catches up at most MaxCatchUp ticks; the rest are
//   dropped and the schedule starts again from now, as the console's loop
//   never makes up lost time.
// - reset() forgets the schedule: after a hidden tab or a new run, the next
//   animation frame runs one tick and goes on from there.

export const FrameMs = 1000 / 60;
export const MaxCatchUp = 4;

export function createPacer() {
    return { next: null };
}

export function resetPacer(pacer) {
    pacer.next = null;
}

// The number of ticks to run now; `now` in milliseconds (a rAF timestamp or performance.now()).
export function ticksDue(pacer, now) {
    const slack = FrameMs / 4;
    if (pacer.next === null) pacer.next = now;
    let due = 0;
    while (due < MaxCatchUp && now + slack >= pacer.next) {
        due += 1;
        pacer.next += FrameMs;
    }
    if (now + slack >= pacer.next) pacer.next = now + FrameMs;  // too late: the rest are dropped
    return due;
}
