import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setBridge } from '../../bridge';
import { DialogHost } from '../../frame';
import { LanguageProvider } from '../../i18n';
import { STORAGE_KEY } from '../../i18n/translate';
import { deferred, fakeBridge, type FakeDoor } from '../../testing/fakeDoor';
import { PipelineScreen } from './PipelineScreen';

let door: FakeDoor;

beforeEach(() => {
  const fake = fakeBridge();
  door = fake.door;
  setBridge(fake.bridge);
  door.handlers = {
    pipeline_catalog: () => [],
    list_sites: () => [],
    get_pipeline: () => ({
      source: 'default',
      steps: [{ id: 'old', type: 'gone_type', label: 'Old step', enabled: true, config: {} }],
    }),
  };
});

afterEach(() => {
  cleanup();
  setBridge(null);
  window.localStorage.clear();
});

describe('saving a pipeline', () => {
  it.each([
    [
      'adds the notes of the clean-up to the notice',
      () => [
        "Removed unknown step 'gone_type'",
        "'Write the article' is required and was put back",
      ],
      "✓ Saved. New articles use this pipeline. Removed unknown step 'gone_type' · 'Write the article' is required and was put back",
    ],
    ['says only that it saved without notes', () => [], '✓ Saved. New articles use this pipeline.'],
    [
      'keeps the edits and shows the failure',
      () => Promise.reject('invalid args'),
      '✗ invalid args',
    ],
  ])('%s', async (_name, answer, notice) => {
    door.handlers.save_pipeline = answer;
    render(<PipelineScreen />);
    // A type the catalogue lacks shows itself on a grey chip and counts no AI call.
    const chip = await screen.findByText('gone_type');
    expect(chip.className).toBe('pill pill-grey');
    expect(screen.getByText('≈ 0 AI calls per article')).toBeTruthy();
    fireEvent.click(screen.getByRole('switch'));
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }));
    expect((await screen.findByText(notice)).textContent).toBe(notice);
    expect(door.callsOf('save_pipeline')[0].args).toEqual({
      kind: 'article',
      siteId: null,
      steps: [{ id: 'old', type: 'gone_type', label: 'Old step', enabled: false, config: {} }],
    });
  });
});

describe('the count of AI calls', () => {
  const writeStep = (id: string) => ({ id, type: 'write', label: id, enabled: true, config: {} });

  it.each([
    ['en', 1, '≈ 1 AI call per article'],
    ['en', 2, '≈ 2 AI calls per article'],
    ['nl', 1, '≈ 1 AI-aanroep per artikel'],
    ['nl', 2, '≈ 2 AI-aanroepen per artikel'],
    ['es', 1, '≈ 1 llamada a la IA por artículo'],
    ['es', 2, '≈ 2 llamadas a la IA por artículo'],
  ])('in %s, %s step(s) of one call read %s', async (lang, n, text) => {
    window.localStorage.setItem(STORAGE_KEY, lang);
    door.handlers.pipeline_catalog = () => [
      {
        type: 'write',
        label: 'Write the article',
        group: 'Writing',
        llm_calls: 1,
        help: '',
        fields: [],
      },
    ];
    door.handlers.get_pipeline = () => ({
      source: 'default',
      steps: Array.from({ length: n }, (_, i) => writeStep(`write_${i}`)),
    });
    render(
      <LanguageProvider>
        <PipelineScreen />
      </LanguageProvider>,
    );
    expect((await screen.findByText(text)).textContent).toBe(text);
  });
});

describe('switching the pipeline shown', () => {
  it('asks before an edit is dropped, and takes no input until the new list is in', async () => {
    render(
      <>
        <PipelineScreen />
        <DialogHost />
      </>,
    );
    await screen.findByText('gone_type');
    const fence = () => screen.getByRole('switch').closest('fieldset')?.disabled;
    expect(fence()).toBe(false);
    fireEvent.click(screen.getByRole('switch'));
    const load = deferred<unknown>();
    door.handlers.get_pipeline = () => load.promise;
    fireEvent.mouseDown(screen.getByRole('tab', { name: 'Product' }), { button: 0 });
    await screen.findByText('You have unsaved changes. Leave without saving?');
    await act(async () => screen.getByRole('button', { name: 'OK' }).click());
    await waitFor(() => expect(door.callsOf('get_pipeline')).toHaveLength(2));
    expect(door.callsOf('get_pipeline')[1].args).toEqual({ kind: 'product', siteId: null });
    expect(fence()).toBe(true);
    await act(async () =>
      load.resolve({
        source: 'default',
        steps: [{ id: 'p', type: 'gone_type', label: 'Product step', enabled: true, config: {} }],
      }),
    );
    expect(fence()).toBe(false);
    expect(screen.getByDisplayValue('Product step')).toBeTruthy();
  });
});

describe('a pipeline that did not load', () => {
  it('shows the failure with Retry instead of an empty list that a save would store', async () => {
    door.handlers.get_pipeline = () => Promise.reject('database is locked');
    render(<PipelineScreen />);
    await screen.findByText('✗ The stored data could not be loaded: database is locked');
    expect(screen.queryByText('No steps. Add a "Write the article" step to start.')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Add step' })).toBeNull();
    // Unavailable, yet able to keep the focus.
    expect(screen.getByRole('button', { name: 'Saved' }).getAttribute('aria-disabled')).toBe(
      'true',
    );
    door.handlers.get_pipeline = () => ({ source: 'global', steps: [] });
    await act(async () => screen.getByRole('button', { name: 'Retry' }).click());
    expect(
      await screen.findByText('No steps. Add a "Write the article" step to start.'),
    ).toBeTruthy();
  });
});

describe('a question cancelled', () => {
  it('keeps the tab and the edit, and asks nothing more until the user acts again', async () => {
    render(
      <>
        <PipelineScreen />
        <DialogHost />
      </>,
    );
    await screen.findByText('gone_type');
    fireEvent.click(screen.getByRole('switch'));
    const product = screen.getByRole('tab', { name: 'Product' });
    // A press: the pointer, the mouse, then the focus the tab takes.
    fireEvent.pointerDown(product, { button: 0 });
    fireEvent.mouseDown(product, { button: 0 });
    act(() => product.focus());
    await screen.findByText('You have unsaved changes. Leave without saving?');
    await act(async () => screen.getByRole('button', { name: 'Cancel' }).click());
    // The focus came back to the tab pressed.
    act(() => product.focus());
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.getByRole('tab', { name: 'Article' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByRole<HTMLInputElement>('switch').checked).toBe(false);
    expect(door.callsOf('get_pipeline')).toHaveLength(1);
    // Pressed again: asked again.
    fireEvent.pointerDown(product, { button: 0 });
    fireEvent.mouseDown(product, { button: 0 });
    await screen.findByText('You have unsaved changes. Leave without saving?');
  });
});
