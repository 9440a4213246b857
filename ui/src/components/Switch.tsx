import { useId, type ReactNode } from 'react';

// An on/off switch with its label beside it.
export function Switch({
  checked,
  onChange,
  disabled,
  view,
  children,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  // A choice of what is shown, or one that acts at once: no unsaved work.
  view?: boolean;
  children?: ReactNode;
}) {
  const id = useId();
  return (
    <span className="switch-line">
      <input
        id={id}
        type="checkbox"
        role="switch"
        data-view={view ? '' : undefined}
        className="switch"
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChange(e.target.checked)}
      />
      {children !== undefined && <label htmlFor={id}>{children}</label>}
    </span>
  );
}
