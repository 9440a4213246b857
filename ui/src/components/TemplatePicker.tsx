import { api, useLiveData, type Template } from '../bridge';
import { useLang } from '../i18n';

// The article templates of one site (and those shared by all). The empty choice leaves the
// template to the match by search intent.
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
  const [templates] = useLiveData<Template[]>(() => api.listTemplates({ siteId }), [], [siteId]);
  return (
    <select
      aria-label={label}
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
