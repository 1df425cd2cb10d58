// Frame pacing for the page: at every animation frame, how many game frames
// are due at 60 per second (times the viewer's speed) from performance.now().
// Called by page.js once per requestAnimationFrame; tested in tests/web/.
//
// - The schedule is kept in absolute times (`next` moves on by exact periods),
//   so displays of 60, 120 or 144 Hz, or an uneven one, all run 60 frames a
//   second on average; a frame due within a quarter period is run now, so
//   timestamps that jitter around the due time do not pile up frames.
// - A late animation frame catches up at most MaxCatchUp frames (times the
//   speed); the rest are dropped and the schedule starts again from now, as
//   the console's loop never makes up lost time.
// - reset() forgets the schedule: after a hidden tab, a pause or frame
//   stepping, the next animation frame runs one frame and goes on from there.

export const FrameMs = 1000 / 60;
export const MaxCatchUp = 4;

export function createPacer(speed = 1) {
    return { next: null, speed };
}

export function resetPacer(pacer) {
    pacer.next = null;
}

export function setSpeed(pacer, speed) {
    pacer.speed = speed;
    pacer.next = null;
}

// The number of frames to run now; `now` in milliseconds (a rAF timestamp or performance.now()).
export function framesDue(pacer, now) {
    const period = FrameMs / pacer.speed;
    const slack = period / 4;
    const most = Math.max(1, Math.ceil(MaxCatchUp * pacer.speed));
    if (pacer.next === null) pacer.next = now;
    let due = 0;
    while (due < most && now + slack >= pacer.next) {
        due += 1;
        pacer.next += period;
    }
    if (now + slack >= pacer.next) pacer.next = now + period;  // too late: the rest are dropped
    return due;
}
