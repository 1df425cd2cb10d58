// The picture on the page: the game's 80x50 cells drawn on a canvas. Called by
// page.js after the frames of an animation frame and when the window changes.
//
// - Cells are square, so a block (2x2 cells) is square. The cell's size is a
//   whole number of device pixels, the largest that fits the space given, and
//   the canvas is sized in device pixels: crisp at every devicePixelRatio.
// - The sixteen colours are the console's (attribute bits: 1 blue, 2 green,
//   4 red, 8 intensity; foreground in bits 0-3, background in 4-7), or the
//   distinct palette's: the pieces in colours people with the common
//   colour-vision deficiencies tell apart (the Okabe-Ito hues set apart in
//   lightness too), as the terminal's --colours distinct draws them.
// - Shades, blocks and the box-drawing lines are drawn as rectangles, exact to
//   the pixel and joined from cell to cell; other characters use the font.
// - A paused game hides the wells: the canvas shows one colour and a word.
// - Each (character, attribute) is drawn once into a small tile and copied
//   from there; only cells that changed since the last picture are drawn.
// - A view shows a part of the picture (the phone's player well); the whole
//   80x50 is the default.

export const Cols = 80;
export const Rows = 50;
export const WholePicture = { col: 0, row: 0, cols: Cols, rows: Rows };
// The player's well with its frame and the next piece above it.
export const PlayerWell = { col: 2, row: 2, cols: 22, rows: 46 };
// Both wells and the values between them: the player's and a raced ghost's.
export const BothWells = { col: 2, row: 2, cols: 62, rows: 46 };

export const Palettes = {
    game: [
        '#000000', '#000080', '#008000', '#008080', '#800000', '#800080', '#808000', '#c0c0c0',
        '#808080', '#0000ff', '#00ff00', '#00ffff', '#ff0000', '#ff00ff', '#ffff00', '#ffffff',
    ],
    // The same values as paletteRgb(Palette::Distinct) in screen_model.cpp.
    distinct: [
        '#000000', '#005483', '#00996f', '#87c9ef', '#b04e00', '#d48eb5', '#f0e442', '#c0c0c0',
        '#808080', '#598fae', '#59bca1', '#b1dbf4', '#cb8b59', '#e3b5ce', '#f5ed84', '#ffffff',
    ],
};
export const Palette = Palettes.game;

// Arms of the box-drawing characters: up, right, down, left; 1 single, 2 double.
const Boxes = {
    0x2500: [0, 1, 0, 1], 0x2502: [1, 0, 1, 0], 0x250c: [0, 1, 1, 0], 0x2510: [0, 0, 1, 1],
    0x2514: [1, 1, 0, 0], 0x2518: [1, 0, 0, 1], 0x251c: [1, 1, 1, 0], 0x2524: [1, 0, 1, 1],
    0x252c: [0, 1, 1, 1], 0x2534: [1, 1, 0, 1], 0x253c: [1, 1, 1, 1],
    0x2550: [0, 2, 0, 2], 0x2551: [2, 0, 2, 0], 0x2554: [0, 2, 2, 0], 0x2557: [0, 0, 2, 2],
    0x255a: [2, 2, 0, 0], 0x255d: [2, 0, 0, 2],
};

// Shades: how many dots of every four show the foreground.
const Shades = { 0x2591: 1, 0x2592: 2, 0x2593: 3 };

function drawBox(g, size, arms) {
    const t = Math.max(1, Math.round(size / 10));  // line width
    const c = Math.floor((size - t) / 2);  // a single line's place
    const gap = Math.max(1, Math.round(size / 8));
    const lo = c - gap, hi = c + gap;  // a double line's two places
    const double = arms.includes(2);
    if (!double) {
        const [up, right, down, left] = arms;
        if (left) g.fillRect(0, c, c + t, t);
        if (right) g.fillRect(c, c, size - c, t);
        if (up) g.fillRect(c, 0, t, c + t);
        if (down) g.fillRect(c, c, t, size - c);
        return;
    }
    const [up, right, down, left] = arms.map(Boolean);
    // Straight runs cross the whole cell; a corner's outer line runs to the
    // outer place and its inner line stops at the inner one.
    if (left && right) {
        g.fillRect(0, lo, size, t);
        g.fillRect(0, hi, size, t);
    }
    if (up && down) {
        g.fillRect(lo, 0, t, size);
        g.fillRect(hi, 0, t, size);
    }
    if (right && down && !left && !up) {  // top left corner
        g.fillRect(lo, lo, size - lo, t); g.fillRect(hi, hi, size - hi, t);
        g.fillRect(lo, lo, t, size - lo); g.fillRect(hi, hi, t, size - hi);
    }
    if (left && down && !right && !up) {  // top right corner
        g.fillRect(0, lo, hi + t, t); g.fillRect(0, hi, lo + t, t);
        g.fillRect(hi, lo, t, size - lo); g.fillRect(lo, hi, t, size - hi);
    }
    if (right && up && !left && !down) {  // bottom left corner
        g.fillRect(lo, hi, size - lo, t); g.fillRect(hi, lo, size - hi, t);
        g.fillRect(lo, 0, t, hi + t); g.fillRect(hi, 0, t, lo + t);
    }
    if (left && up && !right && !down) {  // bottom right corner
        g.fillRect(0, hi, hi + t, t); g.fillRect(0, lo, lo + t, t);
        g.fillRect(hi, 0, t, hi + t); g.fillRect(lo, 0, t, lo + t);
    }
}

function drawShade(g, size, level) {
    const dot = Math.max(1, Math.round(size / 8));
    for (let y = 0, row = 0; y < size; y += dot, ++row) {
        for (let x = 0, col = 0; x < size; x += dot, ++col) {
            // 1 of 4 dots: every other dot of every other row, rows offset; 2 of 4: a checkerboard.
            const on = level === 1 ? row % 2 === 0 && (col + row / 2) % 2 === 0
                : level === 2 ? (row + col) % 2 === 0
                : !(row % 2 === 0 && (col + row / 2) % 2 === 0);
            if (on) g.fillRect(x, y, Math.min(dot, size - x), Math.min(dot, size - y));
        }
    }
}

function drawBlock(g, size, ch) {
    const half = Math.round(size / 2);
    if (ch === 0x2588) g.fillRect(0, 0, size, size);
    else if (ch === 0x2580) g.fillRect(0, 0, size, half);
    else if (ch === 0x2584) g.fillRect(0, half, size, size - half);
    else if (ch === 0x258c) g.fillRect(0, 0, half, size);
    else if (ch === 0x2590) g.fillRect(half, 0, size - half, size);
    else return false;
    return true;
}

// One cell's tile: the background, then the character in the foreground colour.
function drawTile(g, size, ch, attr, palette) {
    g.fillStyle = palette[(attr >> 4) & 15];
    g.fillRect(0, 0, size, size);
    if (ch === 0 || ch === 0x20) return;
    g.fillStyle = palette[attr & 15];
    if (Boxes[ch]) return drawBox(g, size, Boxes[ch]);
    if (Shades[ch]) return drawShade(g, size, Shades[ch]);
    if (drawBlock(g, size, ch)) return;
    g.font = `${Math.max(6, Math.floor(size * 0.85))}px "DejaVu Sans Mono", Consolas, monospace`;
    g.textAlign = 'center';
    g.textBaseline = 'middle';
    g.fillText(String.fromCharCode(ch), size / 2, size / 2 + size * 0.05, size);
}

export class Screen {
    constructor(canvas) {
        this.canvas = canvas;
        this.g = canvas.getContext('2d', { alpha: false });
        this.cell = 0;  // device pixels
        this.tiles = new Map();
        this.shown = new Uint16Array(Cols * Rows * 2);
        this.valid = false;
        this.palette = Palettes.game;
        this.view = WholePicture;
    }

    // The colours of the picture, by name (Palettes); drawn whole again.
    setPalette(name) {
        this.palette = Palettes[name] ?? Palettes.game;
        this.tiles.clear();
        this.valid = false;
    }

    // Sizes the canvas to fit `width` x `height` CSS pixels, showing `view`.
    fit(width, height, dpr, view = WholePicture) {
        const cell = Math.max(1, Math.floor(Math.min((width * dpr) / view.cols, (height * dpr) / view.rows)));
        if (cell === this.cell && this.dpr === dpr && view === this.view) return;
        this.cell = cell;
        this.dpr = dpr;
        this.view = view;
        this.canvas.width = view.cols * cell;
        this.canvas.height = view.rows * cell;
        this.canvas.style.width = `${(view.cols * cell) / dpr}px`;
        this.canvas.style.height = `${(view.rows * cell) / dpr}px`;
        this.tiles.clear();
        this.valid = false;
    }

    tile(ch, attr) {
        const key = ch * 256 + (attr & 255);
        let tile = this.tiles.get(key);
        if (!tile) {
            tile = document.createElement('canvas');
            tile.width = tile.height = this.cell;
            drawTile(tile.getContext('2d', { alpha: false }), this.cell, ch, attr, this.palette);
            this.tiles.set(key, tile);
        }
        return tile;
    }

    // `cells`: per cell a character and an attribute (80x50x2 numbers);
    // `hidden`: the game is paused, the wells are not shown.
    draw(cells, hidden = false) {
        const size = this.cell;
        if (hidden) {
            if (this.valid) this.drawHidden();
            this.valid = false;
            return;
        }
        const { col, row, cols, rows } = this.view;
        for (let y = 0; y < rows; ++y) {
            for (let x = 0; x < cols; ++x) {
                const i = (row + y) * Cols + col + x;
                const ch = cells[2 * i], attr = cells[2 * i + 1];
                if (this.valid && this.shown[2 * i] === ch && this.shown[2 * i + 1] === attr) continue;
                this.shown[2 * i] = ch;
                this.shown[2 * i + 1] = attr;
                this.g.drawImage(this.tile(ch, attr), x * size, y * size);
            }
        }
        this.valid = true;
    }

    drawHidden() {
        const g = this.g;
        g.fillStyle = '#000000';
        g.fillRect(0, 0, this.canvas.width, this.canvas.height);
        g.fillStyle = this.palette[14];
        g.font = `${Math.max(8, this.cell * 2)}px "DejaVu Sans Mono", Consolas, monospace`;
        g.textAlign = 'center';
        g.textBaseline = 'middle';
        g.fillText('Paused: P resumes', this.canvas.width / 2, this.canvas.height / 2, this.canvas.width);
    }
}
