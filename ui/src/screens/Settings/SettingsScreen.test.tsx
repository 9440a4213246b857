import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setBridge, type Settings } from '../../bridge';
import { deferred, fakeBridge, type FakeDoor } from '../../testing/fakeDoor';
import { SettingsScreen } from './SettingsScreen';

let door: FakeDoor;

beforeEach(() => {
  const fake = fakeBridge();
  door = fake.door;
  door.handlers.list_models = () => ({
    recommended: [],
    recommended_image: [],
    all: [],
    image: [],
  });
  setBridge(fake.bridge);
});

afterEach(() => {
  cleanup();
  setBridge(null);
});

describe('the settings form', () => {
  it('takes no choice until the stored values are in, so the answer overwrites nothing', async () => {
    const load = deferred<Settings>();
    door.handlers.get_settings = () => load.promise;
    render(<SettingsScreen />);
    const autopilot = screen.getByRole('radio', { name: /Autopilot/ });
    expect(autopilot.closest('fieldset')?.disabled).toBe(true);
    // A disabled fieldset is what keeps the browser from delivering clicks and keys.
    expect(screen.getByRole('button', { name: 'Save' }).closest('fieldset')?.disabled).toBe(true);

    await act(async () => load.resolve({ review_mode: 'draft' }));
    expect(autopilot.closest('fieldset')?.disabled).toBe(false);
    expect(screen.getByRole('radio', { name: /First draft/ }).getAttribute('aria-checked')).toBe(
      'true',
    );
    fireEvent.click(autopilot);
    expect(screen.getByLabelText('Automatic rewrites per article (0-3)')).toBeTruthy();
  });
});
