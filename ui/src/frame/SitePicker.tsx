import { ArrowRight, ChevronDown } from 'lucide-react';
import type { LoadStatus } from '../bridge';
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
// for "every site" (null); without it, the choice falls back to the first site. Its list is
// a load like any other (`load`, the site list's): while it loads it says so, and a failed
// one offers Retry. Only a list that has arrived empty offers the way to Sites instead.
export function SitePicker({
  sites,
  load,
  value,
  onChange,
  allLabel,
}: {
  sites: readonly SiteRef[];
  load: Pick<LoadStatus, 'status' | 'retry'>;
  value: number | null;
  onChange: (id: number | null) => void;
  allLabel?: string;
}) {
  const { t } = useLang();
  const go = useGo();
  if (load.status === 'loading' && sites.length === 0) {
    return (
      <span className="site-picker site-picker-empty" role="status" aria-busy="true">
        {t('Loading…')}
      </span>
    );
  }
  if (load.status === 'failed' && sites.length === 0) {
    return (
      <button type="button" className="site-picker site-picker-empty" onClick={load.retry}>
        {`✗ ${t('Retry')}`}
      </button>
    );
  }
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
