import { useEffect, useState } from 'react';

type Listener = (text: string) => void;

let listener: Listener | null = null;

// Screen readers read a status region only when its text changes after it was drawn, so
// the frame keeps one region from the start and the screens' notices are copied into it.
export function announce(text: string): void {
  listener?.(text);
}

export function useAnnounce(text: string | null | undefined): void {
  useEffect(() => {
    if (text) announce(text);
  }, [text]);
}

// Kept visible to assistive technology while a dialog hides the rest of the page: the
// dialogs leave elements with aria-live alone.
export function LiveRegion() {
  const [text, setText] = useState('');
  useEffect(() => {
    let frame = 0;
    const show: Listener = (next) => {
      // The same notice twice is still news: empty the region first so it changes.
      setText('');
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => setText(next));
    };
    listener = show;
    return () => {
      cancelAnimationFrame(frame);
      if (listener === show) listener = null;
    };
  }, []);
  return (
    <div className="visually-hidden" role="status" aria-live="polite" data-live-region="">
      {text}
    </div>
  );
}
