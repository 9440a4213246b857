// The page's own loading logo reaches the screen first; the front-end's script, which keeps the
// page busy for a while, is fetched and run after that frame. A hidden page draws no frames.
export function start() {
  void import('./main');
}

if (document.visibilityState === 'hidden') start();
else requestAnimationFrame(() => setTimeout(start, 0));
