// The page's service worker: after the first visit the page plays offline.
// Registered by offline.js when the page is served over http(s) (a file://
// page has none).
//
// - Installing fetches the page's files into a cache; a request is answered
//   from the cache at once and fetched again behind it, so the next visit has
//   what the host serves now (a new build shows after one visit).
// - Pages with a query (?seed=, ?replay=) are the same index.html; a replay
//   fetched from elsewhere is never cached here (other origins pass through).
// - A file added to the page goes into PageFiles too.

const CacheName = 'kova-page';
const PageFiles = [
    './', 'index.html', 'style.css', 'page.js', 'keys.js', 'pacer.js', 'screen.js', 'store.js', 'pad.js',
    'touch.js', 'gamepad.js', 'link.js', 'offline.js', 'chart.js', 'kova-web.js', 'kova-web.wasm', 'demo.kova',
    'manifest.webmanifest', 'icon.svg', 'icon-192.png', 'icon-512.png',
];

self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(CacheName).then((cache) => cache.addAll(PageFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
    event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
    const navigation = request.mode === 'navigate';
    event.respondWith((async () => {
        const cache = await caches.open(CacheName);
        const cached = await cache.match(request, { ignoreSearch: navigation });
        const fresh = fetch(request).then((response) => {
            if (response.ok && (navigation || cached)) cache.put(navigation ? new URL(request.url).pathname : request, response.clone());
            return response;
        });
        if (cached) {
            event.waitUntil(fresh.catch(() => undefined));
            return cached;
        }
        return fresh;
    })());
});
