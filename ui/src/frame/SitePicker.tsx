import { ArrowRight, ChevronDown } from 'lucide-react';
import { useLang } from '../i18n';
import { useGo } from './navigation';

export interface SiteRef {
  id: number;
  name: string;
}

// A screen's chosen site: the one picked while it still exists, else the first site
// (sites come ordered by name), else none.
export function chosenSite<S extends SiteRef>(sites: readonly S[], id: number | null): S | null {
  return sites.find((s) => s.id === id) ?? sites[0] ?? null;
}

// The per-site choice of a screen's page actions. With `allLabel` the first option stands
// for "every site" (null); without it, the choice falls back to the first site. Without any
// site there is nothing to choose: it offers the way to Sites instead, at the same size.
export function SitePicker({
  sites,
  value,
  onChange,
  allLabel,
}: {
  sites: readonly SiteRef[];
  value: number | null;
  onChange: (id: number | null) => void;
  allLabel?: string;
}) {
  const { t } = useLang();
  const go = useGo();
  if (sites.length === 0) {
    return (
      <button type="button" className="site-picker site-picker-empty" onClick={() => go('sites')}>
        {t('No sites yet')}
        <ArrowRight size={15} aria-hidden="true" />
      </button>
    );
  }
  const shown =
    allLabel !== undefined ? (sites.find((s) => s.id === value) ?? null) : chosenSite(sites, value);
  return (
    <span className="site-picker-box">
      <select
        data-view
        className="site-picker"
        aria-label={t('Site')}
        value={shown ? String(shown.id) : ''}
        onChange={(e) => onChange(e.target.value === '' ? null : Number(e.target.value))}
      >
        {allLabel !== undefined && <option value="">{allLabel}</option>}
        {sites.map((s) => (
          <option key={s.id} value={String(s.id)}>
            {s.name}
          </option>
        ))}
      </select>
      <ChevronDown className="site-picker-arrow" size={16} aria-hidden="true" />
    </span>
  );
}
