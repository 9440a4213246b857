import { useLayoutEffect, useRef, type RefObject } from 'react';

// For a list whose rows (`li` children unless `rows` says otherwise, each with `data-id`) go
// when the list loads again after a delete: `removed(id)` notes the row; once it is gone, the
// focus, when it fell to the page body (the row held it, or a window or question that gave it
// back there), goes to the nearest row still drawn after it, else before it, else the list
// (when it takes the focus), else `fallback` (the main area by default). The answer can come
// after another load (a change told by the core) already drew the list without the row: its
// neighbours are then those of the last draw that still held it.
export function useRowFocus(
  list: RefObject<HTMLElement | null>,
  {
    rows = ':scope > li',
    fallback = () => document.getElementById('main'),
  }: { rows?: string; fallback?: () => HTMLElement | null } = {},
): (id: number | string) => void {
  // The rows' ids as last drawn, and as drawn before the last draw that lost any.
  const drawn = useRef<string[]>([]);
  const before = useRef<string[]>([]);
  const gone = useRef<{ id: string; order: string[] } | null>(null);
  const all = () => [...(list.current?.querySelectorAll<HTMLElement>(rows) ?? [])];
  const ids = (shown: HTMLElement[]) => shown.map((r) => r.dataset.id ?? '');
  // Once the pending row is no longer drawn, the focus moves if it fell to the page.
  const settle = (shown: HTMLElement[], now: string[]) => {
    const pending = gone.current;
    if (pending === null || now.includes(pending.id)) return;
    gone.current = null;
    const at = document.activeElement;
    if (at !== null && at !== document.body) return;
    const i = pending.order.indexOf(pending.id);
    const near = [...pending.order.slice(i + 1), ...pending.order.slice(0, i).reverse()];
    const nextId = near.find((id) => now.includes(id));
    const next = nextId === undefined ? undefined : shown.find((r) => r.dataset.id === nextId);
    const holder = list.current?.hasAttribute('tabindex') ? list.current : null;
    const target = next?.querySelector<HTMLElement>('button') ?? holder ?? fallback();
    target?.focus({ preventScroll: next === undefined });
  };
  useLayoutEffect(() => {
    const shown = all();
    const now = ids(shown);
    if (drawn.current.some((id) => !now.includes(id))) before.current = drawn.current;
    drawn.current = now;
    settle(shown, now);
  });
  return (id) => {
    const key = String(id);
    const shown = all();
    const now = ids(shown);
    const order = now.includes(key) ? now : before.current.includes(key) ? before.current : [];
    gone.current = { id: key, order };
    // Already drawn without it (a load after the core told of the change): no later draw may
    // come to move the focus.
    if (!now.includes(key)) settle(shown, now);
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
