import { useLayoutEffect, useRef, type RefObject } from 'react';

// After the row `id` of `list` (its rows, `li` children unless `rows` says otherwise, carry
// `data-id`) is removed: the focus goes to the row after it, else the one before, else to
// `fallback` (the list itself unless the list goes with its last row), never to the page body.
// Called while the row is still drawn.
export function focusNextRow(
  list: HTMLElement | null,
  id: number | string,
  { rows = ':scope > li', fallback }: { rows?: string; fallback?: HTMLElement | null } = {},
): void {
  const all = [...(list?.querySelectorAll<HTMLElement>(rows) ?? [])];
  const at = all.findIndex((r) => r.dataset.id === String(id));
  const next = at < 0 ? undefined : (all[at + 1] ?? all[at - 1]);
  (next?.querySelector<HTMLElement>('button') ?? fallback ?? list)?.focus();
}

// For a list whose rows (`li` children unless `rows` says otherwise, each with `data-id`) go
// when the list loads again after a delete: `removed(id)`, called while the row is still
// drawn, notes its neighbour; once the row is gone, the focus, when it fell to the page body
// (the row held it, or a window or question that gave it back there), goes to the row after
// it, else the one before, else the list (when it takes the focus), else `fallback` (the main
// area by default).
export function useRowFocus(
  list: RefObject<HTMLElement | null>,
  {
    rows = ':scope > li',
    fallback = () => document.getElementById('main'),
  }: { rows?: string; fallback?: () => HTMLElement | null } = {},
): (id: number | string) => void {
  const gone = useRef<{ id: string; next: string | null } | null>(null);
  const find = (id: string) =>
    [...(list.current?.querySelectorAll<HTMLElement>(rows) ?? [])].find((r) => r.dataset.id === id);
  useLayoutEffect(() => {
    const pending = gone.current;
    if (pending === null || find(pending.id) !== undefined) return;
    gone.current = null;
    const at = document.activeElement;
    if (at !== null && at !== document.body) return;
    const next = pending.next === null ? undefined : find(pending.next);
    const holder = list.current?.hasAttribute('tabindex') ? list.current : null;
    const target = next?.querySelector<HTMLElement>('button') ?? holder ?? fallback();
    target?.focus({ preventScroll: next === undefined });
  });
  return (id) => {
    const all = [...(list.current?.querySelectorAll<HTMLElement>(rows) ?? [])];
    const at = all.findIndex((r) => r.dataset.id === String(id));
    const next = at < 0 ? undefined : (all[at + 1] ?? all[at - 1]);
    gone.current = { id: String(id), next: next?.dataset.id ?? null };
  };
}

// A view that replaces the one the user acted in (a started job's page): the main area takes
// the focus, so the keyboard goes on from the top of what is now shown.
export function focusMain(): void {
  document.getElementById('main')?.focus({ preventScroll: true });
}

// For a control that an action's answer disables for a while (the form it lies in loads
// again): `keep(control)` gives the focus back to it once it can take it again, unless the
// focus has gone elsewhere meanwhile. Call it with the answer, before the reload is drawn.
export function useFocusBack(): (control: HTMLElement | null) => void {
  const kept = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    const control = kept.current;
    if (control === null) return;
    if (!control.isConnected) {
      kept.current = null;
      return;
    }
    if (control.matches(':disabled') || control.closest('fieldset[disabled]') !== null) return;
    kept.current = null;
    const at = document.activeElement;
    if (at === null || at === document.body || at === control) control.focus();
  });
  return (control) => {
    kept.current = control;
  };
}
