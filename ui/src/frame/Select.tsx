import { useEffect, type SelectHTMLAttributes } from 'react';

export interface SelectOption {
  value: string;
  label: string;
}

// The value a select shows: its own when it is among the options, else the first option's, as
// the browser shows it.
export function shownValue(value: string, options: readonly SelectOption[]): string {
  return options.some((o) => o.value === value) ? value : (options[0]?.value ?? '');
}

// A select that always holds what it shows: a value that is not among the options (a choice
// of another site, a record deleted meanwhile) is replaced by the option shown, so what is
// sent is what the user sees, and every option shown can be chosen.
export function Select({
  value,
  options,
  onChange,
  ...rest
}: {
  value: string;
  options: readonly SelectOption[];
  onChange: (value: string) => void;
} & Omit<SelectHTMLAttributes<HTMLSelectElement>, 'value' | 'onChange' | 'children'>) {
  const shown = shownValue(value, options);
  useEffect(() => {
    if (shown !== value) onChange(shown);
  }, [shown, value, onChange]);
  return (
    <select {...rest} value={shown} onChange={(e) => onChange(e.target.value)}>
      {options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}
