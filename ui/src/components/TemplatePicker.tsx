import { api, useLiveData, type Template } from '../bridge';
import { Loaded, useLoads } from '../frame';
import { useLang } from '../i18n';

// The article templates of one site (and those shared by all). The empty choice leaves the
// template to the match by search intent. Until the list is in, nothing can be chosen; a
// failed list says so with Retry in place of the choice.
export function TemplatePicker({
  siteId,
  value,
  onChange,
  label,
}: {
  siteId: number | null;
  value: number | null;
  onChange: (id: number | null) => void;
  label?: string;
}) {
  const { t } = useLang();
  const [templates, , templatesLoad] = useLiveData<Template[]>(
    () => api.listTemplates({ siteId }),
    [],
    [siteId],
  );
  const load = useLoads(templatesLoad);
  if (load.status === 'failed') return <Loaded load={load} />;
  return (
    <select
      aria-label={label}
      disabled={load.status === 'loading'}
      aria-busy={load.status === 'loading'}
      value={value === null ? '' : String(value)}
      onChange={(e) => onChange(e.target.value === '' ? null : Number(e.target.value))}
    >
      <option value="">{t('Automatic (by search intent)')}</option>
      {templates.map((tpl) => (
        <option key={tpl.id} value={String(tpl.id)}>
          {tpl.site_name ? `${tpl.name} (${tpl.site_name})` : tpl.name}
        </option>
      ))}
    </select>
  );
}
