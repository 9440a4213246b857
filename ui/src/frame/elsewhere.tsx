import { useEffect, useState } from 'react';
import { useLang } from '../i18n';
import { announce } from './live';

type Listener = (text: string) => void;
let listener: Listener | null = null;

// The outcome of an action the user has left (its choice or its screen): shown by the frame
// wherever the user is now, and read out by the live region.
export function tellElsewhere(text: string): void {
  listener?.(text);
  announce(text);
}

// The frame's place for those outcomes, above the screen, kept until the next one or until
// the user closes it.
export function ElsewhereNotice() {
  const { t } = useLang();
  const [text, setText] = useState('');
  useEffect(() => {
    const show: Listener = (next) => setText(next);
    listener = show;
    return () => {
      if (listener === show) listener = null;
    };
  }, []);
  if (text === '') return null;
  return (
    <div className="notice notice-error elsewhere-notice" data-elsewhere="">
      <span>{text}</span>{' '}
      <button type="button" className="link-button" onClick={() => setText('')}>
        {t('Close')}
      </button>
    </div>
  );
}
