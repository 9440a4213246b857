import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBridge, type Settings } from '../../bridge';
import { LanguageProvider } from '../../i18n';
import { es } from '../../i18n/tables/es';
import { nl } from '../../i18n/tables/nl';
import { STORAGE_KEY } from '../../i18n/translate';
import { deferred, fakeBridge, type FakeDoor } from '../../testing/fakeDoor';
import { SettingsScreen } from './SettingsScreen';

let door: FakeDoor;

beforeEach(() => {
  const fake = fakeBridge();
  door = fake.door;
  setBridge(fake.bridge);
  door.handlers = {
    get_settings: () => ({ review_mode: 'autopilot', quality_threshold: '70' }),
    save_settings: () => null,
    list_models: () => ({ recommended: [], recommended_image: [], all: [], image: [] }),
  };
});

afterEach(() => {
  cleanup();
  setBridge(null);
  window.localStorage.clear();
});

const shown = (lang: 'en' | 'nl' | 'es', key: string) =>
  lang === 'en' ? key : { nl, es }[lang][key];

describe('a setting outside its limits', () => {
  it.each([
    [
      'en',
      'Quality threshold (0-100)',
      '100.5',
      'Quality threshold must be a number from 0 to 100',
      '99.5',
    ],
    [
      'nl',
      'External references per article (0-2)',
      '1.5',
      'Externe bronnen per artikel moet een heel getal van 0 tot 2 zijn',
      '2',
    ],
    [
      'es',
      'Automatic rewrites per article (0-3)',
      '4',
      'Reescrituras automáticas por artículo debe ser un número entero de 0 a 3',
      '0',
    ],
    [
      'es',
      'Write articles this many days ahead of their publish date',
      '-3',
      'Días de antelación debe ser un número entero de 0 o más',
      '0',
    ],
  ] as const)(
    'in %s, %s = %s is refused in the language, on the field with the focus, and stores nothing',
    async (lang, label, value, message, fixed) => {
      window.localStorage.setItem(STORAGE_KEY, lang);
      render(
        <LanguageProvider>
          <SettingsScreen />
        </LanguageProvider>,
      );
      const input = (await screen.findByLabelText(shown(lang, label))) as HTMLInputElement;
      await waitFor(() =>
        expect(
          screen.getByLabelText<HTMLInputElement>(shown(lang, 'Quality threshold (0-100)')).value,
        ).toBe('70'),
      );
      fireEvent.change(input, { target: { value } });
      fireEvent.click(screen.getByRole('button', { name: shown(lang, 'Save') }));

      expect((await screen.findByText(`✗ ${message}`)).className).toBe('notice notice-error');
      expect(input.getAttribute('aria-invalid')).toBe('true');
      expect(document.activeElement).toBe(input);
      const described = (input.getAttribute('aria-describedby') ?? '').split(' ');
      expect(described.map((id) => document.getElementById(id)?.textContent)).toContain(message);
      expect(door.callsOf('save_settings')).toEqual([]);

      // A value within the limits clears the mark and saves.
      fireEvent.change(input, { target: { value: fixed } });
      expect(input.getAttribute('aria-invalid')).toBeNull();
      expect(screen.queryByText(`✗ ${message}`)).toBeNull();
      fireEvent.click(screen.getByRole('button', { name: shown(lang, 'Save') }));
      await waitFor(() => expect(door.callsOf('save_settings')).toHaveLength(1));
      expect(Object.values(door.callsOf('save_settings')[0].args.values as object)).toEqual([
        fixed,
      ]);
    },
  );
});

describe('the settings form', () => {
  it('takes a refused save to the first refused field on the screen, again at every press', async () => {
    render(<SettingsScreen />);
    const threshold = (await screen.findByLabelText(
      'Quality threshold (0-100)',
    )) as HTMLInputElement;
    await waitFor(() => expect(threshold.value).toBe('70'));
    const days = screen.getByLabelText('Write articles this many days ahead of their publish date');
    // Changed last, shown first.
    fireEvent.change(days, { target: { value: '-3' } });
    fireEvent.change(threshold, { target: { value: '101' } });
    const save = screen.getByRole('button', { name: 'Save' });
    fireEvent.click(save);
    await waitFor(() => expect(document.activeElement).toBe(threshold));
    expect(days.getAttribute('aria-invalid')).toBe('true');

    fireEvent.change(threshold, { target: { value: '80' } });
    save.focus();
    fireEvent.click(save);
    await waitFor(() => expect(document.activeElement).toBe(days));
    expect(door.callsOf('save_settings')).toEqual([]);
  });

  it('brings the notice into view when the refused field is hidden', async () => {
    const shown = vi.spyOn(Element.prototype, 'scrollIntoView');
    render(<SettingsScreen />);
    const rewrites = await screen.findByLabelText('Automatic rewrites per article (0-3)');
    await waitFor(() => expect((rewrites as HTMLInputElement).value).toBe('1'));
    fireEvent.change(rewrites, { target: { value: '7' } });
    fireEvent.click(screen.getByRole('radio', { name: /First draft/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    const notice = await screen.findByText(
      '✗ Automatic rewrites per article must be a whole number from 0 to 3',
    );
    await waitFor(() => expect(shown.mock.contexts).toContain(notice));
    shown.mockRestore();
  });

  it('takes no choice until the stored values are in, so the answer overwrites nothing', async () => {
    const load = deferred<Settings>();
    door.handlers.get_settings = () => load.promise;
    render(<SettingsScreen />);
    expect(screen.getByRole('status').textContent).toBe('Loading…');
    expect(screen.queryByRole('radio', { name: /Autopilot/ })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Save' })).toBeNull();

    await act(async () => load.resolve({ review_mode: 'draft' }));
    const autopilot = screen.getByRole('radio', { name: /Autopilot/ });
    expect(autopilot.closest('fieldset')?.disabled).toBe(false);
    expect(screen.getByRole('radio', { name: /First draft/ }).getAttribute('aria-checked')).toBe(
      'true',
    );
    fireEvent.click(autopilot);
    expect(screen.getByLabelText('Automatic rewrites per article (0-3)')).toBeTruthy();
  });
});
