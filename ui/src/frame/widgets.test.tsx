import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LanguageProvider } from '../i18n';
import { nl } from '../i18n/tables/nl';
import { STORAGE_KEY } from '../i18n/translate';
import { ScoreBadge, StatusBadge, scoreColour, statusColour } from './badges';
import { DialogHost, askConfirm, askText } from './dialogs';
import { Field, Notice, Tabs } from './layout';
import { LiveRegion } from './live';
import { Modal } from './Modal';
import { NavigationContext } from './navigation';
import { SitePicker } from './SitePicker';

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  // The buttons that opened a dialog.
  document.body.replaceChildren();
});

describe('badges', () => {
  it.each([
    [79.6, '80', 'amber'],
    [80, '80', 'green'],
    [59.9, '60', 'red'],
    [0, '0', 'red'],
  ])('a score of %s shows %s in %s', (score, text, colour) => {
    render(<ScoreBadge score={score} failed={0} />);
    const pill = screen.getByText(text);
    expect(pill.className).toBe(`pill pill-${colour}`);
    expect(pill.title).toBe('All checks passed');
    expect(scoreColour(score)).toBe(colour);
  });

  it.each([
    ['en', 1, '1 check below the threshold'],
    ['en', 2, '2 checks below the threshold'],
    ['nl', 1, '1 check onder de drempel'],
    ['nl', 2, '2 checks onder de drempel'],
    ['es', 1, '1 control por debajo del umbral'],
    ['es', 3, '3 controles por debajo del umbral'],
  ])('in %s, %s failed check(s) beside the score read %s', async (lang, n, title) => {
    window.localStorage.setItem(STORAGE_KEY, lang);
    render(
      <LanguageProvider>
        <ScoreBadge score={72.2} failed={n} />
      </LanguageProvider>,
    );
    const pill = screen.getByText(`72 · ${n}✗`);
    await waitFor(() => expect(pill.title).toBe(title));
  });

  it('shows nothing without a score', () => {
    const { container } = render(<ScoreBadge score={null} />);
    expect(container.innerHTML).toBe('');
  });

  it('writes the status with spaces and greys out unknown ones', () => {
    render(<StatusBadge status="pending_approval" />);
    expect(screen.getByText('pending approval').className).toBe('pill pill-orange');
    render(<StatusBadge status="mystery" />);
    expect(screen.getByText('mystery').className).toBe('pill pill-grey');
  });

  it('every coloured status has its translation', () => {
    const statuses = [
      'pending',
      'draft',
      'writing',
      'quality_check',
      'rewriting',
      'generating',
      'suggesting',
      'expanding',
      'done',
      'generated',
      'published',
      'pending_approval',
      'approved',
      'rejected',
      'failed',
      'suggestions_ready',
      'ready',
      'scheduled',
      'wp_draft',
    ];
    expect(statuses.filter((s) => statusColour(s) === 'grey')).toEqual(['pending', 'draft']);
    expect(statuses.map((s) => s.replace(/_/g, ' ')).filter((k) => !(k in nl))).toEqual([]);
  });
});

describe('Field', () => {
  it('names the control by its label and describes it by its hint', () => {
    render(
      <Field label="Domain" hint="Without https://">
        <input />
      </Field>,
    );
    const input = screen.getByRole('textbox', { name: 'Domain' });
    expect(input.getAttribute('aria-describedby')).toBeTruthy();
    expect(document.getElementById(input.getAttribute('aria-describedby')!)?.textContent).toBe(
      'Without https://',
    );
  });

  it('describes nothing without a hint, and drops the description when the hint goes', () => {
    const { rerender } = render(
      <Field label="Domain" hint="Without https://">
        <input />
      </Field>,
    );
    rerender(
      <Field label="Domain" hint="">
        <input />
      </Field>,
    );
    const input = screen.getByRole('textbox', { name: 'Domain' });
    expect(input.hasAttribute('aria-describedby')).toBe(false);
  });
});

describe('Notice and Modal', () => {
  it('draws nothing for an empty notice and red only for failures', () => {
    const { container } = render(<Notice text="" />);
    expect(container.innerHTML).toBe('');
    render(<Notice text="✗ Site not found" />);
    expect(screen.getByText('✗ Site not found').className).toBe('notice notice-error');
    render(<Notice text="✓ Saved" />);
    expect(screen.getByText('✓ Saved').className).toBe('notice');
  });

  it('hands its text to the one live region, which is there before it', async () => {
    render(<LiveRegion />);
    const region = screen.getByRole('status');
    expect(region.textContent).toBe('');
    const { rerender } = render(<Notice text="✓ Saved" />);
    await waitFor(() => expect(region.textContent).toBe('✓ Saved'));
    expect(screen.getAllByRole('status')).toEqual([region]);
    // The same text again is emptied first, so it is read again.
    rerender(<Notice text="" />);
    rerender(<Notice text="✓ Saved" />);
    expect(region.textContent).toBe('');
    await waitFor(() => expect(region.textContent).toBe('✓ Saved'));
  });
});

// The dialog layer starts to listen for clicks outside once it has been drawn.
const drawn = () => act(() => new Promise((done) => setTimeout(done, 0)));
// A click on the backdrop, as the browser sends it.
const clickBackdrop = () => {
  const backdrop = document.querySelector<HTMLElement>('.backdrop')!;
  fireEvent.pointerDown(backdrop);
  fireEvent.mouseDown(backdrop);
  fireEvent.click(backdrop);
};
const pressEscape = () =>
  fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });

// A page button that opens something, holding the focus as a user's click would leave it.
function opener() {
  const button = document.createElement('button');
  button.textContent = 'open';
  document.body.append(button);
  button.focus();
  return button;
}

describe('Modal', () => {
  function Editor({ onClose }: { onClose: () => void }) {
    const [open, setOpen] = useState(true);
    return open ? (
      <Modal
        title="Edit site"
        onClose={() => {
          onClose();
          setOpen(false);
        }}
      >
        <input aria-label="Name" />
      </Modal>
    ) : null;
  }

  it('is a dialog named by its title, with a named close button', async () => {
    render(<Modal title="Edit site" onClose={() => {}} />);
    await drawn();
    expect(screen.getByRole('dialog', { name: 'Edit site' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Close' }).textContent).toBe('✕');
  });

  it.each([
    ['Escape', () => void pressEscape()],
    ['✕', () => screen.getByRole('button', { name: 'Close' }).click()],
    ['the backdrop', clickBackdrop],
  ])('closes on %s and gives the focus back', async (_name, close) => {
    const from = opener();
    let closed = 0;
    render(<Editor onClose={() => closed++} />);
    await drawn();
    expect(screen.getByRole('dialog').contains(document.activeElement)).toBe(true);
    act(close);
    await waitFor(() => expect(document.activeElement).toBe(from));
    expect(closed).toBe(1);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['its first field', <input key="f" aria-label="Name" />, 'Name'],
    [
      'a select before a text area',
      [<select key="s" aria-label="Kind" />, <textarea key="t" aria-label="Text" />],
      'Kind',
    ],
    ['"✕" when it has no field', <p key="p">Nothing to type</p>, 'Close'],
  ])('opens with the focus on %s', async (_name, body, focused) => {
    render(
      <Modal title="Edit site" onClose={() => {}}>
        <button type="button">Help</button>
        {body}
      </Modal>,
    );
    await drawn();
    expect(document.activeElement?.getAttribute('aria-label')).toBe(focused);
  });

  // A window that opens while its fields load: they come drawn, or enabled.
  function Loading({ shown, enabled }: { shown: boolean; enabled: boolean }) {
    return (
      <Modal title="Add keywords" onClose={() => {}}>
        <button type="button">Help</button>
        {shown && <input aria-label="Name" disabled={!enabled} />}
      </Modal>
    );
  }

  it.each([
    ['its first field when the fields are drawn', { shown: false, enabled: true }, null, 'Name'],
    ['its first field when the fields are enabled', { shown: true, enabled: false }, null, 'Name'],
    ['where the user moved it meanwhile', { shown: false, enabled: true }, 'Help', 'Help'],
  ])('gives the focus to %s', async (_name, before, moved, focused) => {
    const { rerender } = render(<Loading {...before} />);
    await drawn();
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Close');
    if (moved !== null) screen.getByRole('button', { name: moved }).focus();
    rerender(<Loading shown enabled />);
    await drawn();
    const at = document.activeElement;
    expect(at?.getAttribute('aria-label') ?? at?.textContent).toBe(focused);
  });

  it('stays open on clicks inside', async () => {
    let closed = 0;
    render(<Editor onClose={() => closed++} />);
    await drawn();
    const field = screen.getByLabelText('Name');
    fireEvent.pointerDown(field);
    fireEvent.mouseDown(field);
    fireEvent.click(field);
    await drawn();
    expect(closed).toBe(0);
  });
});

describe('questions', () => {
  it('are not answered yes while no dialog host is drawn', async () => {
    await expect(askConfirm('Delete this site?')).resolves.toBe(false);
    await expect(askText('Name?', 'Draft')).resolves.toBe('Draft');
  });

  it.each([
    ['OK confirms', 'OK', true],
    ['Cancel declines', 'Cancel', false],
  ])('%s', async (_name, button, answer) => {
    render(<DialogHost />);
    let asked!: Promise<boolean>;
    act(() => {
      asked = askConfirm('Delete this site?\nIt cannot be undone.');
    });
    expect(screen.getByText(/Delete this site\?/).textContent).toBe(
      'Delete this site?\nIt cannot be undone.',
    );
    expect(document.activeElement?.textContent).toBe('OK');
    act(() => screen.getByText(button).click());
    await expect(asked).resolves.toBe(answer);
    expect(screen.queryByText(/Delete this site/)).toBeNull();
  });

  it('keeps the Escape that cancels a question from the window below, which would ask again', async () => {
    render(<DialogHost />);
    let asked!: Promise<boolean>;
    act(() => {
      asked = askConfirm('You have unsaved changes. Leave without saving?');
    });
    // A window's own Escape listener, added after the question's, asks again on the same key.
    let again: Promise<boolean> | undefined;
    const below = (e: KeyboardEvent) => {
      if (e.key === 'Escape') again = askConfirm('You have unsaved changes. Leave without saving?');
    };
    document.addEventListener('keydown', below);
    act(() => void pressEscape());
    document.removeEventListener('keydown', below);
    await expect(asked).resolves.toBe(false);
    expect(again).toBeUndefined();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    // The next act of the user may ask again.
    act(() => {
      void askConfirm('Leave?');
    });
    expect(screen.getByRole('alertdialog')).toBeTruthy();
  });

  // The focus is back in the draw that takes the question away: what the user types next
  // reaches it, and no timer moves the focus after that.
  it.each([
    ['the backdrop is clicked', clickBackdrop, false],
    ['Escape is pressed', () => void pressEscape(), false],
    ['Cancel is pressed', () => screen.getByText('Cancel').click(), false],
    ['OK is pressed', () => screen.getByText('OK').click(), true],
  ])('answers when %s, and gives the focus back at once', async (_name, answer, yes) => {
    const from = opener();
    render(<DialogHost />);
    let asked!: Promise<boolean>;
    act(() => {
      asked = askConfirm('Sure?');
    });
    await drawn();
    expect(screen.getByRole('alertdialog', { name: 'Sure?' })).toBeTruthy();
    // Timers wait for the test: the focus must be back before any runs.
    vi.useFakeTimers();
    try {
      act(answer);
      // A click outside is taken in a microtask after it.
      await act(() => Promise.resolve());
      expect(screen.queryByRole('alertdialog')).toBeNull();
      expect(document.activeElement).toBe(from);
      await expect(asked).resolves.toBe(yes);
      const typedInto = document.createElement('input');
      document.body.append(typedInto);
      typedInto.focus();
      act(() => {
        vi.runOnlyPendingTimers();
      });
      expect(document.activeElement).toBe(typedInto);
    } finally {
      vi.useRealTimers();
    }
  });

  it('answers a prompt with the typed text, an empty one included, and nothing on Escape', async () => {
    render(<DialogHost />);
    let asked!: Promise<string | undefined>;
    act(() => {
      asked = askText('Feedback?', 'too long');
    });
    const field = screen.getByRole('textbox') as HTMLInputElement;
    expect(field.value).toBe('too long');
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: '' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await expect(asked).resolves.toBe('');

    act(() => {
      asked = askText('Feedback?');
    });
    await drawn();
    expect(screen.getByRole('textbox', { name: 'Feedback?' })).toBe(document.activeElement);
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Escape' });
    await expect(asked).resolves.toBeUndefined();
  });

  it('takes the same question asked again while it shows as its Escape, cancelled', async () => {
    render(<DialogHost />);
    let first!: Promise<boolean>;
    let again!: Promise<boolean>;
    act(() => {
      first = askConfirm('You have unsaved changes. Leave without saving?');
    });
    act(() => {
      again = askConfirm('You have unsaved changes. Leave without saving?');
    });
    await expect(first).resolves.toBe(false);
    await expect(again).resolves.toBe(false);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('shows only the newest question and cancels the one it replaces', async () => {
    render(<DialogHost />);
    let first!: Promise<boolean>;
    let second!: Promise<boolean>;
    act(() => {
      first = askConfirm('First?');
    });
    act(() => {
      second = askConfirm('Second?');
    });
    await expect(first).resolves.toBe(false);
    expect(screen.queryByText('First?')).toBeNull();
    act(() => screen.getByText('OK').click());
    await expect(second).resolves.toBe(true);
  });
});

describe('Tabs', () => {
  it('shows one tab per value and reports the one pressed or reached with the arrows, once per act', () => {
    const chosen: string[] = [];
    render(
      <Tabs
        tabs={['pending', 'approved'] as const}
        value="pending"
        onChange={(v) => chosen.push(v)}
      >
        <p>pending briefs</p>
      </Tabs>,
    );
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((tab) => [tab.textContent, tab.getAttribute('aria-selected')])).toEqual([
      ['pending', 'true'],
      ['approved', 'false'],
    ]);
    expect(screen.getByRole('tabpanel').textContent).toBe('pending briefs');
    fireEvent.pointerDown(tabs[1], { button: 0 });
    fireEvent.mouseDown(tabs[1], { button: 0 });
    expect(chosen).toEqual(['approved']);
    // The screen stayed (its question was cancelled): the focus that comes back to the tab
    // asks nothing again.
    act(() => tabs[1].focus());
    expect(chosen).toEqual(['approved']);
    // An arrow key is a new act: the tab it moves the focus to is asked for again.
    act(() => tabs[0].focus());
    fireEvent.keyDown(tabs[0], { key: 'ArrowRight' });
    act(() => tabs[1].focus());
    expect(chosen).toEqual(['approved', 'approved']);
    const panel = screen.getByRole('tabpanel');
    expect(tabs[0].getAttribute('aria-controls')).toBe(panel.id);
  });

  it('points at no panel when it has no content', () => {
    render(<Tabs tabs={['pending', 'approved'] as const} value="pending" onChange={() => {}} />);
    for (const tab of screen.getAllByRole('tab'))
      expect(tab.hasAttribute('aria-controls')).toBe(false);
  });
});

describe('SitePicker', () => {
  const ready = { status: 'ready' as const, retry: () => {} };

  it.each(['loading', 'failed'] as const)(
    'while the site list is %s never says there are no sites',
    (status) => {
      let retried = 0;
      render(
        <SitePicker
          sites={[]}
          load={{ status, retry: () => (retried += 1) }}
          value={null}
          onChange={() => {}}
        />,
      );
      expect(screen.queryByText('No sites yet')).toBeNull();
      if (status === 'failed') {
        act(() => screen.getByRole('button', { name: '✗ Retry' }).click());
        expect(retried).toBe(1);
      } else expect(screen.getByRole('status').textContent).toBe('Loading…');
    },
  );

  it('without sites offers the way to Sites instead of an empty choice', () => {
    const went: string[] = [];
    render(
      <NavigationContext.Provider value={(id) => went.push(id)}>
        <SitePicker sites={[]} load={ready} value={null} onChange={() => {}} />
      </NavigationContext.Provider>,
    );
    expect(screen.queryByRole('combobox')).toBeNull();
    act(() => screen.getByRole('button', { name: 'No sites yet' }).click());
    expect(went).toEqual(['sites']);
  });

  it('with sites is a named choice that falls back to the first site', () => {
    const sites = [
      { id: 4, name: 'Moestuin' },
      { id: 2, name: 'Tuinblog' },
    ];
    render(<SitePicker sites={sites} load={ready} value={9} onChange={() => {}} />);
    const picker = screen.getByRole('combobox', { name: 'Site' }) as HTMLSelectElement;
    expect(picker.value).toBe('4');
  });
});
