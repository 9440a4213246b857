import { useRef, useState } from 'react';
import { useLang } from '../i18n';

// A file chooser that speaks the interface language: the browser's own control names its
// button and its empty state in the browser's language. The chooser is reset after each
// choice, so the same file can be chosen again.
export function FilePicker({
  accept,
  multiple,
  disabled,
  label,
  onFiles,
}: {
  accept: string;
  multiple?: boolean;
  disabled?: boolean;
  // What the file is for, when no label beside the picker says it.
  label?: string;
  onFiles: (files: File[]) => void;
}) {
  const { t } = useLang();
  const chooser = useRef<HTMLInputElement>(null);
  const [chosen, setChosen] = useState('');
  return (
    <span className="file-picker">
      <button
        type="button"
        className="button"
        aria-label={label ? `${label} – ${t('Choose file…')}` : undefined}
        disabled={disabled}
        onClick={() => chooser.current?.click()}
      >
        {t('Choose file…')}
      </button>
      <span className="muted">{chosen || t('No file chosen')}</span>
      <input
        ref={chooser}
        type="file"
        hidden
        tabIndex={-1}
        aria-label={label}
        accept={accept}
        multiple={multiple}
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          e.target.value = '';
          if (files.length === 0) return;
          setChosen(files.map((file) => file.name).join(', '));
          onFiles(files);
        }}
      />
    </span>
  );
}
