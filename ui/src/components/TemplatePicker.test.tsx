import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBridge } from '../bridge';
import { fakeBridge } from '../testing/fakeDoor';
import { TemplatePicker } from './TemplatePicker';

beforeEach(() => {
  const fake = fakeBridge();
  fake.door.handlers.list_templates = () => [{ id: 4, name: 'Recipe', site_name: null }];
  setBridge(fake.bridge);
});

afterEach(() => {
  cleanup();
  setBridge(null);
});

describe('the template picker', () => {
  // A template of another site, or one deleted meanwhile, is not offered: the picker holds
  // the choice it shows, so that is what a save sends.
  it.each([
    ['a template in the list', 4, 'Recipe', []],
    ['automatic', null, 'Automatic (by search intent)', []],
    ['a template not in the list', 9, 'Automatic (by search intent)', [null]],
  ] as const)('holding %s shows %s', async (_name, value, shown, reported) => {
    const onChange = vi.fn();
    render(<TemplatePicker siteId={1} value={value} onChange={onChange} label="Template" />);
    // The list is in once its options are.
    await screen.findByRole('option', { name: 'Recipe' });
    const picker = screen.getByRole<HTMLSelectElement>('combobox', { name: 'Template' });
    expect(picker.selectedOptions[0].textContent).toBe(shown);
    expect(onChange.mock.calls.map(([id]: unknown[]) => id)).toEqual(reported);
  });
});
