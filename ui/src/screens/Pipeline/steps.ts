import type { CatalogEntry, PipelineStep } from '../../bridge';

export type Kind = 'article' | 'product' | 'rewrite';

export const GROUPS = ['Custom', 'Research', 'Writing', 'Review', 'Cleanup', 'Media'] as const;

export const GROUP_COLOURS: Record<string, string> = {
  Research: 'sky',
  Writing: 'indigo',
  Review: 'amber',
  Cleanup: 'grey',
  Media: 'pink',
  Custom: 'emerald',
};

// The step types whose built-in prompt can be read.
export const WITH_PROMPT = new Set([
  'write',
  'seo_review',
  'eeat_review',
  'tailored_rewrite',
  'final_polish',
  'research',
]);

export function requiredType(kind: Kind): string {
  return kind === 'rewrite' ? 'rewrite' : 'write';
}

// Model calls per article: the enabled steps' catalogue figures, 0 for unknown types.
export function aiCalls(steps: PipelineStep[], catalog: CatalogEntry[]): number {
  return steps
    .filter((s) => s.enabled !== false)
    .reduce((sum, s) => sum + (catalog.find((c) => c.type === s.type)?.llm_calls ?? 0), 0);
}

// The type, "_" and the time in milliseconds; a later time when that id is taken, so two
// steps added within one millisecond (or under a stopped clock) still differ.
export function newStepId(type: string, steps: PipelineStep[], now = Date.now()): string {
  let ms = now;
  while (steps.some((s) => s.id === `${type}_${ms}`)) ms += 1;
  return `${type}_${ms}`;
}

export function move<T>(list: T[], from: number, to: number): T[] {
  if (to < 0 || to >= list.length) return list;
  const next = list.slice();
  [next[from], next[to]] = [next[to], next[from]];
  return next;
}

// A number option emptied is stored as null.
export function numberValue(text: string): number | null {
  if (text.trim() === '') return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}
