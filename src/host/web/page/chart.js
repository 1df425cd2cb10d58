// The progress chart of the page's own records, as an SVG, as kova --records
// --chart draws it in the terminal: the grade and the level of the last 50
// games as columns (oldest on the left), then each section's best time across
// them as bars against the slowest best. Called by page.js with the games the
// module lists (kova_last_games: newest first, those that locked a piece).
//
// - Each column and bar carries its value (data-value) and a <title>, so a
//   pointer over it, a screen reader and the tests read the number itself.

const Svg = 'http://www.w3.org/2000/svg';
export const ChartGames = 50;
const Width = 216;
const ColumnsHeight = 48;
const BarHeight = 9;
const TopGrade = 19;
const TopLevel = 999;

function element(name, attributes, text) {
    const e = document.createElementNS(Svg, name);
    for (const [key, value] of Object.entries(attributes)) e.setAttribute(key, String(value));
    if (text !== undefined) e.textContent = text;
    return e;
}

function titled(e, title) {
    e.appendChild(element('title', {}, title));
    return e;
}

// A row of columns from `y`: one per game, `value(game)` of `top`.
function columns(svg, y, kind, games, top, value, label) {
    svg.appendChild(element('text', { x: 0, y: y + 10, class: 'chart-title' }, label));
    const base = y + 14 + ColumnsHeight;
    svg.appendChild(element('line', { x1: 0, y1: base + 0.5, x2: Width, y2: base + 0.5, class: 'chart-axis' }));
    const step = Width / ChartGames;
    games.forEach((game, i) => {
        const v = value(game);
        const h = Math.max(1, Math.round((Math.min(v.value, top) / top) * ColumnsHeight));
        svg.appendChild(titled(element('rect', {
            x: (i * step).toFixed(2), y: base - h, width: (step - 1).toFixed(2), height: h,
            class: kind, 'data-value': v.value,
        }), v.title));
    });
    return base + 6;
}

// The chart of `games` (newest first, as the module lists them): an <svg>.
export function progressChart(games) {
    const last = games.slice(0, ChartGames).reverse();  // oldest on the left
    const best = [];
    for (const game of last) {
        game.sections.forEach((s, k) => {
            if (best[k] === undefined || s.frames < best[k].frames) best[k] = s;
        });
    }
    const height = 2 * (ColumnsHeight + 20) + 16 + 10 * (BarHeight + 3);
    const svg = element('svg', { viewBox: `0 0 ${Width} ${height}`, width: Width, height, role: 'img',
        'aria-label': `Grade and level of the last ${last.length} games, and each section's best time` });
    if (last.length === 0) {
        svg.setAttribute('height', 20);
        svg.setAttribute('viewBox', `0 0 ${Width} 20`);
        svg.appendChild(element('text', { x: 0, y: 14, class: 'chart-title' }, 'No games kept yet.'));
        return svg;
    }
    let y = columns(svg, 0, 'grade', last, TopGrade, (g) => ({ value: g.gradeIndex, title: `grade ${g.grade.trim()}` }),
        `Grade, last ${last.length} games`);
    y = columns(svg, y, 'level', last, TopLevel, (g) => ({ value: g.level, title: `level ${g.level}` }),
        'Level reached');
    svg.appendChild(element('text', { x: 0, y: y + 10, class: 'chart-title' }, 'Best time of each section'));
    y += 16;
    const slowest = Math.max(0, ...best.filter(Boolean).map((s) => s.frames));
    const barRoom = Width - 16 - 56;
    for (let k = 0; k < 10; ++k) {
        const top = y + k * (BarHeight + 3);
        svg.appendChild(element('text', { x: 12, y: top + BarHeight - 1, class: 'chart-label', 'text-anchor': 'end' },
            String(k + 1)));
        const s = best[k];
        if (s === undefined) {
            svg.appendChild(element('text', { x: 16, y: top + BarHeight - 1, class: 'chart-label' }, 'not finished yet'));
            continue;
        }
        const w = Math.max(1, Math.round((s.frames / slowest) * barRoom));
        svg.appendChild(titled(element('rect', { x: 16, y: top, width: w, height: BarHeight, class: 'section',
            'data-value': s.frames }), `section ${k + 1}: ${s.time}`));
        svg.appendChild(element('text', { x: 16 + w + 3, y: top + BarHeight - 1, class: 'chart-label' }, s.time));
    }
    return svg;
}
