import { Select } from '../../frame';
import { useLang } from '../../i18n';
import type { Editor } from './editorState';
import { getSetting, setSetting } from './site';

interface LanguageVersion {
  language: string;
  url: string;
  token: string;
}

export function TranslationsStep({ editor }: { editor: Editor }) {
  const { t } = useLang();
  const { site, update } = editor;
  const value = getSetting(site, ['language_versions']);
  const versions = (Array.isArray(value) ? value : []) as LanguageVersion[];
  const save = (next: LanguageVersion[]) =>
    update((s) => setSetting(s, ['language_versions'], next));
  const codes = editor.languages.map((l) => ({ value: l.code, label: l.code }));
  const change = (i: number, patch: Partial<LanguageVersion>) =>
    save(versions.map((v, j) => (j === i ? { ...v, ...patch } : v)));

  return (
    <div>
      <p className="muted">
        {t(
          'Optional. Every published article is translated and published on these sites (each runs the Quillory plugin). The article language of this site is {lang}.',
          { lang: String(site.language ?? '') },
        )}
      </p>
      {versions.map((v, i) => (
        <div key={i} className="version-row">
          <label className="field">
            <span className="field-label">{t('Language')}</span>
            <Select
              value={v.language}
              options={
                codes.length > 0 ? codes : [{ value: v.language, label: String(v.language) }]
              }
              onChange={(language) => change(i, { language })}
            />
          </label>
          <label className="field grow">
            <span className="field-label">{t('Plugin webhook URL')}</span>
            <input value={v.url ?? ''} onChange={(e) => change(i, { url: e.target.value })} />
          </label>
          <label className="field grow">
            <span className="field-label">{t('Plugin secret')}</span>
            {/* A stored secret comes masked; the mask left as it is keeps that secret. */}
            <input
              type="password"
              value={v.token ?? ''}
              onChange={(e) => change(i, { token: e.target.value })}
            />
          </label>
          <button
            type="button"
            className="button danger"
            aria-label={t('Remove')}
            onClick={() => save(versions.filter((_, j) => j !== i))}
          >
            ✕
          </button>
        </div>
      ))}
      <button
        type="button"
        className="button"
        onClick={() => save([...versions, { language: 'en', url: '', token: '' }])}
      >
        {t('+ Add language version')}
      </button>
    </div>
  );
}
