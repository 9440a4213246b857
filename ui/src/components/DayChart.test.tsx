import { act, cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { LanguageProvider } from '../i18n';
import { STORAGE_KEY } from '../i18n/translate';
import { DayChart } from './DayChart';

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

const days = ['2026-03-08', '2026-03-09', '2026-03-10', '2026-03-11'];

function week() {
  return render(
    <LanguageProvider>
      <DayChart
        kind="bar"
        title="Last 7 days"
        days={days}
        series={[{ label: 'Briefs', values: [0, 3, 0, 1], colour: 'blue' }]}
        tooltip={(i) => `day ${i}`}
      />
    </LanguageProvider>,
  );
}

describe('a day chart', () => {
  it('draws a bar for every day, empty ones too, under named axes', () => {
    const { container } = week();
    const bars = [...container.querySelectorAll('rect')];
    expect(bars.map((b) => b.getAttribute('height'))).toEqual(['0', '120', '0', '40']);
    expect(bars.map((b) => b.textContent)).toEqual(['day 0', 'day 1', 'day 2', 'day 3']);
    const y = container.querySelector('.day-chart-y')!;
    expect([...y.querySelectorAll('span:not(.day-chart-room)')].map((s) => s.textContent)).toEqual([
      '0',
      '3',
    ]);
    expect(container.querySelector('.day-chart-x')!.textContent).toBe('03-0803-0903-1003-11');
    expect(container.querySelector('.day-chart-plot')!.getAttribute('aria-hidden')).toBe('true');
  });

  it('sums the figures up in one line for screen readers', () => {
    week();
    expect(
      screen.getByText('Briefs from 03-08 to 03-11: 4 in total, at most 3 on 03-09.'),
    ).toBeTruthy();
  });

  it('shows the same figures as a table from a button, and the drawing again', () => {
    const { container } = week();
    const toggle = screen.getByRole('button', { name: 'Show as table' });
    expect(toggle.getAttribute('aria-pressed')).toBe('false');
    act(() => toggle.click());
    const table = screen.getByRole('table');
    const rows = within(table)
      .getAllByRole('row')
      .map((r) => r.textContent);
    expect(rows).toEqual(['DateBriefs', '03-080', '03-093', '03-100', '03-111']);
    expect(container.querySelector('svg')).toBeNull();
    const back = screen.getByRole('button', { name: 'Show as chart' });
    expect(back.getAttribute('aria-pressed')).toBe('true');
    act(() => back.click());
    expect(screen.queryByRole('table')).toBeNull();
  });

  it('draws one line a series on one scale, and speaks the interface language', () => {
    window.localStorage.setItem(STORAGE_KEY, 'nl');
    const { container } = render(
      <LanguageProvider>
        <DayChart
          kind="line"
          title="Trend"
          days={days.slice(0, 3)}
          series={[
            { label: 'Klikken', values: [0, 40, 20], colour: 'blue' },
            { label: 'Vertoningen', values: [10, 0, 5], colour: 'orange' },
          ]}
        />
      </LanguageProvider>,
    );
    const lines = [...container.querySelectorAll('polyline')].map((l) => l.getAttribute('points'));
    expect(lines).toEqual(['0,117 300,3 600,60', '0,88.5 300,117 600,102.75']);
    expect(screen.getByRole('button', { name: 'Als tabel tonen' })).toBeTruthy();
    expect(
      screen.getByText(
        'Klikken van 03-08 tot en met 03-10: 60 in totaal, hoogstens 40 op 03-09. ' +
          'Vertoningen van 03-08 tot en met 03-10: 15 in totaal, hoogstens 10 op 03-08.',
      ),
    ).toBeTruthy();
  });
});
