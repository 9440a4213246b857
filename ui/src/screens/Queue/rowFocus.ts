import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';

// Keeps the keyboard in the list when the control it was on goes (the row's state moved on,
// or the row went): the focus goes to the row's title, else to the row now in its place or the
// one before, else to the list. Rows carry their id in `data-id`; `rows` changes with each draw.
export function useRowFocus(list: RefObject<HTMLElement | null>, rows: unknown): void {
  // The row the focus was last in, while it is in the list.
  const last = useRef<{ id: string; index: number } | null>(null);
  useEffect(() => {
    const focused = (e: FocusEvent) => {
      const box = list.current;
      const at = e.target instanceof Element ? e.target.closest<HTMLElement>('[data-id]') : null;
      last.current =
        box && at?.parentElement === box
          ? { id: at.dataset.id ?? '', index: [...box.children].indexOf(at) }
          : null;
    };
    // A press elsewhere puts the focus where the user wants it, the page included.
    const pressed = (e: PointerEvent) => {
      if (!(e.target instanceof Node && list.current?.contains(e.target))) last.current = null;
    };
    document.addEventListener('focusin', focused);
    document.addEventListener('pointerdown', pressed);
    return () => {
      document.removeEventListener('focusin', focused);
      document.removeEventListener('pointerdown', pressed);
    };
  }, [list]);
  useLayoutEffect(() => {
    const was = last.current;
    const box = list.current;
    if (!was || !box || (document.activeElement && document.activeElement !== document.body))
      return;
    const all = [...box.children] as HTMLElement[];
    const row =
      all.find((r) => r.dataset.id === was.id) ?? all[was.index] ?? all[was.index - 1] ?? null;
    (row?.querySelector<HTMLElement>('.queue-title, button') ?? box).focus();
  }, [list, rows]);
}
