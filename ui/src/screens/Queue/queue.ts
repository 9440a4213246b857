import type { ProgressStep } from '../../bridge';

export const STATUSES = [
  'pending',
  'writing',
  'quality_check',
  'pending_approval',
  'approved',
  'published',
  'rewriting',
  'rejected',
  'failed',
] as const;

export const TYPES = ['general', 'product'] as const;
export const INTENTS = ['informational', 'commercial', 'commercial_hard', 'comparison'] as const;

// Status words and intents are interface texts with the underscores shown as spaces.
export const label = (value: string) => value.replace(/_/g, ' ');

// While a listed brief is in one of these, the list reloads every 3 seconds.
const BUSY = new Set(['writing', 'rewriting', 'quality_check']);
export const isBusy = (status: string) => BUSY.has(status);

export type RowAction = 'write' | 'approve' | 'rewrite' | 'reject' | 'retry' | 'article';

// The buttons of a row, in their order; the checkbox, the title and "✕" are always there.
const BY_STATUS: Record<string, RowAction[]> = {
  pending: ['write'],
  pending_approval: ['approve', 'rewrite', 'reject'],
  failed: ['retry'],
  rejected: ['retry'],
};

export function rowActions(status: string, articleId: number | null | undefined): RowAction[] {
  const actions = [...(BY_STATUS[status] ?? [])];
  if (articleId !== null && articleId !== undefined) actions.push('article');
  return actions;
}

// "Add to queue" needs at least one line with text.
export const hasLine = (lines: string) => lines.split(/\r?\n|\r/).some((l) => l.trim() !== '');

// The secondary keywords as the window shows them, and as "Save" sends the typed text.
export function keywordText(json: string | null | undefined): string {
  try {
    const list = JSON.parse(json ?? '[]') as unknown;
    return Array.isArray(list) ? list.map(String).join(', ') : '';
  } catch {
    return '';
  }
}

export const keywordList = (typed: string) =>
  typed
    .split(',')
    .map((k) => k.trim())
    .filter((k) => k !== '');

// What the progress line counts: the steps done, and the step to name (the first running
// one, else the first failed one).
export function progressSummary(steps: ProgressStep[]): {
  done: number;
  current: ProgressStep | null;
} {
  const done = steps.filter((s) => s.status === 'done').length;
  const current =
    steps.find((s) => s.status === 'running') ?? steps.find((s) => s.status === 'failed') ?? null;
  return { done, current };
}
