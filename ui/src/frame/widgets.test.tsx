import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { nl } from '../i18n/tables/nl';
import { ScoreBadge, StatusBadge, scoreColour, statusColour } from './badges';
import { DialogHost, askConfirm, askText } from './dialogs';
import { Notice } from './layout';
import { Modal } from './Modal';

afterEach(cleanup);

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

  it('shows failed checks beside the score', () => {
    render(<ScoreBadge score={72.2} failed={2} />);
    const pill = screen.getByText('72 · 2✗');
    expect(pill.title).toBe('2 check(s) below the threshold');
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

describe('Notice and Modal', () => {
  it('draws nothing for an empty notice and red only for failures', () => {
    const { container } = render(<Notice text="" />);
    expect(container.innerHTML).toBe('');
    render(<Notice text="✗ Site not found" />);
    expect(screen.getByText('✗ Site not found').className).toBe('notice notice-error');
    render(<Notice text="✓ Saved" />);
    expect(screen.getByText('✓ Saved').className).toBe('notice');
  });

  it('closes on the backdrop and on ✕, not on clicks inside', () => {
    let closed = 0;
    const { container } = render(
      <Modal title="Edit" onClose={() => closed++}>
        <p>inside</p>
      </Modal>,
    );
    fireEvent.mouseDown(screen.getByText('inside'));
    expect(closed).toBe(0);
    fireEvent.mouseDown(container.querySelector('.backdrop')!);
    fireEvent.click(screen.getByText('✕'));
    expect(closed).toBe(2);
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

  it('declines when the backdrop is clicked', async () => {
    const { container } = render(<DialogHost />);
    let asked!: Promise<boolean>;
    act(() => {
      asked = askConfirm('Sure?');
    });
    act(() => void fireEvent.mouseDown(container.querySelector('.backdrop')!));
    await expect(asked).resolves.toBe(false);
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
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Escape' });
    await expect(asked).resolves.toBeUndefined();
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
