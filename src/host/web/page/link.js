// Links that carry a game: "#r=" and the replay text compressed with raw
// deflate, in base64url (the form kova --link prints). The fragment never
// reaches a server. Called by page.js to share a game and to open a link;
// tested in tests/web/.
//
// - Links over MaxLinkLength characters are refused before decoding, and
//   inflating stops past the replay's own limit (64 MiB; deflate's ratio keeps
//   a link within its length well under it, the stop is the second guard).
// - A fragment that is not base64url or not raw deflate says so; what it
//   decodes to is the replay parser's to judge.

export const MaxLinkLength = 64 << 10;
export const MaxReplayBytes = 64 << 20;

export function canShare() {
    return typeof CompressionStream === 'function';
}

function toBase64Url(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) throw new Error('the link is damaged (not base64url)');
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4));
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

async function readAll(stream, limit) {
    const reader = stream.getReader();
    const parts = [];
    let size = 0;
    for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        size += value.length;
        if (size > limit) {
            await reader.cancel();
            throw new Error(`the replay in the link is larger than ${limit === MaxReplayBytes ? '64 MiB' : `${limit} bytes`}`);
        }
        parts.push(value);
    }
    const all = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
        all.set(part, at);
        at += part.length;
    }
    return all;
}

// The fragment ("#r=...") of a replay text.
export async function linkFragment(text) {
    const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return `#r=${toBase64Url(await readAll(stream, Infinity))}`;
}

// The replay text of a link's `encoded` part (after "#r="); throws with a message.
export async function replayOfLink(encoded, limit = MaxReplayBytes) {
    if (encoded.length > MaxLinkLength)
        throw new Error(`the link is ${encoded.length} characters long, over the limit of ${MaxLinkLength}`);
    const bytes = fromBase64Url(encoded);
    let inflated;
    try {
        const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
        inflated = await readAll(stream, limit);
    } catch (e) {
        if (/larger than/.test(e.message)) throw e;
        throw new Error('the link is damaged (its data does not inflate)');
    }
    return new TextDecoder().decode(inflated);
}
