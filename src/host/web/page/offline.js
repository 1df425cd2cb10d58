// Installs the page's service worker (sw.js), so the page plays offline after
// the first visit and installs to a home screen with its manifest. Called
// once by page.js. A page opened from a file:// address cannot have one.

export function registerOffline() {
    if (!('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol)) return;
    navigator.serviceWorker.register('sw.js').catch(() => {
        // no service worker (private mode, a refusing browser): the page still plays online
    });
}
