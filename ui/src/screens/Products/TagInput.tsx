import { useEffect, useId, useRef, useState } from 'react';

// The typed text joins the values unless it is empty, already there, or the list is full.
export function addTag(values: readonly string[], typed: string, max: number): string[] {
  const value = typed.trim();
  if (value === '' || values.includes(value) || values.length >= max) return [...values];
  return [...values, value];
}

// A list of short texts as removable chips. Enter, a comma or leaving the field adds what
// was typed, closing its window too; Backspace in an empty field takes the last chip away.
export function TagInput({
  label,
  hint,
  max,
  values,
  onChange,
  placeholder,
}: {
  label: string;
  hint?: string;
  max: number;
  values: readonly string[];
  onChange: (values: string[]) => void;
  placeholder?: string;
}) {
  const id = useId();
  const [typed, setTyped] = useState('');
  const commit = () => {
    const next = addTag(values, typed, max);
    if (next.length !== values.length) onChange(next);
    setTyped('');
  };
  // A window closed while the field holds text takes no blur from the field: the text is
  // added as leaving the field would.
  const latest = useRef({ values, typed, onChange });
  useEffect(() => {
    latest.current = { values, typed, onChange };
  });
  useEffect(
    () => () => {
      const { values, typed, onChange } = latest.current;
      const next = addTag(values, typed, max);
      if (next.length !== values.length) onChange(next);
    },
    [max],
  );
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label} ({values.length}/{max})
      </label>
      <div className="tag-input">
        {values.map((v, i) => (
          <span key={v} className="tag-chip">
            {v}
            <button
              type="button"
              className="tag-remove"
              aria-label={`× ${v}`}
              onClick={() => onChange(values.filter((_, j) => j !== i))}
            >
              ×
            </button>
          </span>
        ))}
        <input
          id={id}
          value={typed}
          placeholder={placeholder}
          onChange={(e) => setTyped(e.target.value)}
          onBlur={commit}
          onKeyDown={(e) => {
            if (e.key === 'Enter' || e.key === ',') {
              e.preventDefault();
              commit();
            } else if (e.key === 'Backspace' && typed === '' && values.length > 0) {
              onChange(values.slice(0, -1));
            }
          }}
        />
      </div>
      {hint && <span className="field-hint">{hint}</span>}
    </div>
  );
}
