// The report window: 7, 30 or 90 days, the current one in the primary style. The labels are
// the same in every language.
export const WINDOWS = [7, 30, 90] as const;

export function WindowButtons({
  value,
  onChange,
}: {
  value: number;
  onChange: (days: number) => void;
}) {
  return (
    <span className="window-buttons">
      {WINDOWS.map((days) => (
        <button
          key={days}
          type="button"
          className={days === value ? 'button primary' : 'button'}
          aria-pressed={days === value}
          onClick={() => onChange(days)}
        >
          {`${days}d`}
        </button>
      ))}
    </span>
  );
}
