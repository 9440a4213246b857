import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { LanguageProvider } from '../../i18n';
import { PublishDateField } from './PublishDateField';

afterEach(cleanup);

// The editor around the field: it draws again for reasons of its own (a message, a load).
function Editor({ onChange }: { onChange: (v: string | null) => void }) {
  const [publishAt, setPublishAt] = useState<string | null>('2030-05-01T10:30:00.000Z');
  const [tick, setTick] = useState(0);
  return (
    <>
      <PublishDateField
        label="Publish date"
        value={publishAt}
        onChange={(v) => {
          setPublishAt(v);
          onChange(v);
        }}
      />
      <button onClick={() => setTick(tick + 1)}>Draw again</button>
    </>
  );
}

const segment = (container: HTMLElement, type: string) =>
  container.querySelector<HTMLElement>(`[data-type="${type}"]`)!;
const cleared = (container: HTMLElement, type: string) =>
  segment(container, type).hasAttribute('data-placeholder');

describe('the publish date field', () => {
  it('keeps a half-cleared date while the editor draws again, and clears once every part is', () => {
    const changes: (string | null)[] = [];
    const { container } = render(<Editor onChange={(v) => changes.push(v)} />);
    const redraw = () => fireEvent.click(screen.getByRole('button', { name: 'Draw again' }));
    const backspaceUntilCleared = (type: string) => {
      for (let i = 0; i < 4 && !cleared(container, type); i++)
        fireEvent.keyDown(segment(container, type), { key: 'Backspace' });
    };

    backspaceUntilCleared('minute');
    expect(cleared(container, 'minute')).toBe(true);
    redraw();
    expect(cleared(container, 'minute')).toBe(true);
    // A half-cleared date is not yet an empty one.
    expect(changes).not.toContain(null);

    for (const type of ['hour', 'year', 'month', 'day']) {
      backspaceUntilCleared(type);
      redraw();
    }
    for (const type of ['day', 'month', 'year', 'hour', 'minute'])
      expect(cleared(container, type)).toBe(true);
    expect(changes.at(-1)).toBeNull();
  });
});

describe('the publish date field in each interface language', () => {
  // Whatever the browser's own locale: these tests run in Node's, and the app may run in any.
  it.each([
    ['en', 'dd/mm/yyyy, ––:––', '01/05/2030, 12:30'],
    ['nl', 'dd-mm-jjjj, ––:––', '01-05-2030, 12:30'],
    ['es', 'dd/mm/aaaa, ––:––', '01/05/2030, 12:30'],
  ] as const)('in %s, reads %s when empty and %s when set', (lang, empty, set) => {
    const shown = (value: string | null) => {
      const { container, unmount } = render(
        <LanguageProvider initial={lang}>
          <PublishDateField label="Publish date" value={value} onChange={() => {}} />
        </LanguageProvider>,
      );
      // The parts come wrapped in direction marks.
      const text = container
        .querySelector('.date-field-input')!
        .textContent.replace(/[\u200e\u2066-\u2069]/g, '');
      unmount();
      return text;
    };
    expect(shown(null)).toBe(empty);
    // Stored in UTC, shown in local time (Amsterdam in these tests).
    expect(shown('2030-05-01T10:30:00.000Z')).toBe(set);
  });
});
