import { api, useLiveData, type Template } from '../bridge';
import { Loaded, Select, useLoads } from '../frame';
import { useLang } from '../i18n';

// The article templates of one site (and those shared by all). The empty choice leaves the
// template to the match by search intent. Until the list is in, nothing can be chosen, and it
// says that it loads, or why not with Retry.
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
  // An empty choice comes first: the label around the picker names it, not Retry.
  if (load.status !== 'ready')
    return (
      <>
        <select aria-label={label} disabled />
        <Loaded load={load} />
      </>
    );
  return (
    <Select
      aria-label={label}
      value={value === null ? '' : String(value)}
      options={[
        { value: '', label: t('Automatic (by search intent)') },
        ...templates.map((tpl) => ({
          value: String(tpl.id),
          label: tpl.site_name ? `${tpl.name} (${tpl.site_name})` : tpl.name,
        })),
      ]}
      onChange={(id) => onChange(id === '' ? null : Number(id))}
    />
  );
}
