import { cleanup, render, screen } from '@testing-library/react';
import { useState } from 'react';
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

// A form that holds the choice, as every form does: what the picker reports becomes its value.
function Form({
  value,
  onChange,
}: {
  value: number | null;
  onChange: (id: number | null) => void;
}) {
  const [chosen, setChosen] = useState(value);
  return (
    <TemplatePicker
      siteId={1}
      value={chosen}
      onChange={(id) => {
        onChange(id);
        setChosen(id);
      }}
      label="Template"
    />
  );
}

describe('the template picker', () => {
  // A template of another site, or one deleted meanwhile, is not offered: the picker holds
  // the choice it shows, so that is what a save sends.
  it.each([
    ['a template in the list', 4, 'Recipe', []],
    ['automatic', null, 'Automatic (by search intent)', []],
    ['a template not in the list', 9, 'Automatic (by search intent)', [null]],
  ] as const)('holding %s shows %s', async (_name, value, shown, reported) => {
    const onChange = vi.fn();
    const form = <Form value={value} onChange={onChange} />;
    const { rerender } = render(form);
    // The list is in once its options are. What the picker reports comes from an effect of
    // that draw, which may still be to come: the next draw runs it first.
    await screen.findByRole('option', { name: 'Recipe' });
    rerender(form);
    const picker = screen.getByRole<HTMLSelectElement>('combobox', { name: 'Template' });
    expect(picker.selectedOptions[0].textContent).toBe(shown);
    expect(onChange.mock.calls.map(([id]: unknown[]) => id)).toEqual(reported);
  });
});
